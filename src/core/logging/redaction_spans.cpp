/*
 * Settles which parts of a text get hidden and writes the result. Spans are half-open ranges, each
 * pointing to its replacement text. keepingRedactionsWhole fits them around placeholders the text
 * already contains, so that redacting twice does not cut or nest them; replaceSpans then sorts,
 * merges and substitutes. Spans may arrive unsorted and overlapping in both. The placeholder
 * strings are shared by address and must outlive the spans that refer to them.
 */
#include "logging/redaction_spans.h"

#include <algorithm>
#include <utility>

namespace brannox::redaction {

const QString redactedText = QStringLiteral("[redacted]");
const QString redactedBearer = QStringLiteral("Bearer [redacted]");
const QString redactedUuid = QStringLiteral("[uuid-redacted]");

QList<Span> keepingRedactionsWhole(const QString& text, const QList<Span>& spans) {
    QList<std::pair<qsizetype, qsizetype>> marks;
    for (const QString* mark : {&redactedBearer, &redactedText, &redactedUuid}) {
        for (qsizetype at = text.indexOf(*mark); at >= 0;
             at = text.indexOf(*mark, at + mark->size())) {
            marks.append({at, at + mark->size()});
        }
    }
    if (marks.isEmpty()) {
        return spans;
    }
    // "[redacted]" also stands inside "Bearer [redacted]": the outer one counts.
    std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
        // At equal starts the longer mark comes first, so the filter below keeps it and drops the
        // shorter.
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    QList<std::pair<qsizetype, qsizetype>> outer;
    for (const auto& mark : marks) {
        // "Bearer [redacted]" at 0 to 17 contains "[redacted]" at 7 to 17; as 7 lies before 17,
        // the inner one is left out.
        if (outer.isEmpty() || mark.first >= outer.last().second) {
            outer.append(mark);
        }
    }
    QList<Span> kept;
    for (Span span : spans) {
        // The outer marks are sorted and disjoint, so their ends ascend too and a binary search
        // can skip those ending at or before the span's start.
        auto mark = std::partition_point(outer.cbegin(), outer.cend(),
                                         [&](const auto& m) { return m.second <= span.start; });
        bool within = false;
        for (; mark != outer.cend() && mark->first < span.end; ++mark) {
            // With a mark at 10 to 20, a span 12 to 15 is dropped as already hidden, while 15 to
            // 25 grows to 10 to 25 and swallows the mark whole.
            if (mark->first <= span.start && span.end <= mark->second) {
                within = true;
                break;
            }
            span.start = std::min(span.start, mark->first);
            span.end = std::max(span.end, mark->second);
        }
        if (!within) {
            kept.append(span);
        }
    }
    return kept;
}

QString replaceSpans(const QString& text, QList<Span> spans) {
    // Longer spans come first at equal starts, so an outer span precedes its inner ones; among
    // identical spans the stable sort lets the first one's replacement win.
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    QString result;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < spans.size();) {
        Span merged = spans[i];
        // Overlapping parts are hidden together; one that lies inside another takes the outer
        // one's replacement.
        for (++i; i < spans.size() && spans[i].start < merged.end; ++i) {
            // 0 to 5 and 3 to 8 become 0 to 8 under the general placeholder, since neither
            // replacement describes both. Spans that only touch, as 0 to 5 and 5 to 8, stay
            // separate.
            if (spans[i].end > merged.end) {
                merged.end = spans[i].end;
                merged.replacement = &redactedText;
            }
        }
        result += QStringView(text).mid(copied, merged.start - copied);
        result += *merged.replacement;
        copied = merged.end;
    }
    // The rest after the last span; without spans this is the whole text.
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace brannox::redaction
