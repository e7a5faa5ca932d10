/*
 * Turns a node tag into a country name and into the progress text of a connection attempt. Tags
 * are matched against a fixed table of countries, by a delimited code or by a word anywhere in the
 * tag. The progress text looks the country up a second time by its title, to pick the grammatical
 * form. Tags of unknown countries pass through unchanged.
 */
#include "connection_state/node_title.h"

#include "common/user_texts.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace brannox {

namespace {

struct Country {
    QRegularExpression code; // matched against the lower-case tag
    QLatin1String word;      // or contained in it
    QString title;
    QString connectingForm; // "Подключаемся к …"
    QString tryingForm;     // "Пробуем …"
};

// An alternation must bring its own parentheses, as "(sw|se)" does; a bare "sw|se" would split the
// whole pattern and lose the delimiters. The Unicode option lets \s match white space beyond
// ASCII.
QRegularExpression codePattern(const char* codes) {
    return QRegularExpression(QStringLiteral("(^|[-_\\s])%1($|[-_\\s])").arg(QLatin1String(codes)),
                              QRegularExpression::UseUnicodePropertiesOption);
}

const std::array<Country, 4>& countries() {
    // Built once, on the first call, and kept until the program ends, so the pointers countryOf
    // returns stay valid.
    static const std::array<Country, 4> list{{
        {codePattern("de"), QLatin1String("german"), texts::germany(), texts::germanyDative(),
         texts::germanyAccusative()},
        {codePattern("fi"), QLatin1String("finland"), texts::finland(), texts::finlandDative(),
         texts::finlandAccusative()},
        {codePattern("(sw|se)"), QLatin1String("swed"), texts::sweden(), texts::swedenDative(),
         texts::swedenAccusative()},
        {codePattern("pl"), QLatin1String("poland"), texts::poland(), texts::polandDative(),
         texts::polandAccusative()},
    }};
    return list;
}

const Country* countryOf(const QString& tag) {
    const QString lower = tag.toLower();
    for (const auto& country : countries()) {
        // The table order decides when several entries match: "de-fi" gives Germany. The word
        // needs no delimiters, so "Germany1" matches through "german".
        if (country.code.match(lower).hasMatch() || lower.contains(country.word)) {
            return &country;
        }
    }
    return nullptr;
}

} // namespace

QString _nodeTitle(const QString& tag) {
    const Country* country = countryOf(tag);
    return country ? country->title : tag;
}

QString _nodeConnectionStage(const QString& tag, bool reconnecting) {
    // The grammatical forms follow the title, so a tag that already reads "Швеция" declines too.
    const QString title = _nodeTitle(tag);
    const auto& list = countries();
    const auto country = std::find_if(list.begin(), list.end(),
                                      [&title](const Country& c) { return c.title == title; });
    const QString name = country == list.end()
                             ? title
                             : (reconnecting ? country->tryingForm : country->connectingForm);
    return reconnecting ? texts::tryingNode(name) : texts::connectingToNode(name);
}

} // namespace brannox
