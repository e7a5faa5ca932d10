/*
 * Checks how a node's tag becomes a Russian country title and the text shown while connecting to
 * it. A country is recognised from a code or an English name in the tag, whatever the case; a tag
 * without a match is shown unchanged. The stage texts come in two forms, for a first attempt and
 * for a retry, and each needs its own case ending.
 */
#include "connection_state/node_title.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

TEST(NodeTitleTest, Titles) {
    // A code counts only as a separate part of the tag: "reality-de" matches, while "denmark" and
    // "code-deu" merely contain its letters.
    const std::pair<const char*, const char*> rows[] = {
        {"DE-Reality", "Германия"},
        {"reality-de", "Германия"},
        {"Reality_DE", "Германия"},
        {"de", "Германия"},
        {"node de 2", "Германия"},
        {"Germany-1", "Германия"},
        {"denmark", "denmark"},
        {"code-deu", "code-deu"},
        {"FI-Reality", "Финляндия"},
        {"helsinki-finland", "Финляндия"},
        {"se-1", "Швеция"},
        {"SW-Reality", "Швеция"},
        {"Sweden", "Швеция"},
        {"swiss", "swiss"},
        {"PL-Reality", "Польша"},
        {"Poland", "Польша"},
        {"nl-reality", "nl-reality"},
        {"US-East", "US-East"},
        {"de-fi", "Германия"}, // the first rule that matches wins
        {"", ""},
    };
    for (const auto& [tag, title] : rows) {
        EXPECT_EQ(_nodeTitle(QString::fromUtf8(tag)), QString::fromUtf8(title)) << tag;
    }
}

TEST(NodeTitleTest, CodeBetweenUnicodeSpacesCounts) {
    EXPECT_EQ(_nodeTitle(QStringLiteral("узел\u00a0de")), QStringLiteral("Германия"));
}

TEST(NodeTitleTest, ConnectionStageTexts) {
    struct Row {
        const char* tag;
        const char* first;
        const char* retry;
    };
    const Row rows[] = {
        {"DE-Reality", "Подключаемся к Германии…", "Пробуем Германию…"},
        {"se-1", "Подключаемся к Швеции…", "Пробуем Швецию…"},
        {"FI-Reality", "Подключаемся к Финляндии…", "Пробуем Финляндию…"},
        {"PL-Reality", "Подключаемся к Польше…", "Пробуем Польшу…"},
        // A tag that already is the Russian title declines like the matched code.
        {"Швеция", "Подключаемся к Швеции…", "Пробуем Швецию…"},
        {"nl-reality", "Подключаемся к nl-reality…", "Пробуем nl-reality…"},
        {"Node %1", "Подключаемся к Node %1…", "Пробуем Node %1…"},
    };
    // "Node %1" must come back as written: a %1 that belongs to the tag is not a place to fill in.
    for (const auto& row : rows) {
        EXPECT_EQ(_nodeConnectionStage(QString::fromUtf8(row.tag), false),
                  QString::fromUtf8(row.first));
        EXPECT_EQ(_nodeConnectionStage(QString::fromUtf8(row.tag), true),
                  QString::fromUtf8(row.retry));
    }
}

} // namespace
} // namespace brannox
