#pragma once

#include <QHash>
#include <QString>

namespace brannox::ui {

// Values made from a text key and kept, at most `capacity` of them (all are dropped when one
// more would not fit: the screen needs a few dozen, a change of language or size makes new
// ones). For the GUI thread only.
template <class Value> class KeptValues {
public:
    explicit KeptValues(qsizetype capacity) : m_capacity(capacity) {}

    template <class Make> Value get(const QString& key, Make make) {
        if (const auto found = m_values.constFind(key); found != m_values.constEnd()) {
            return *found;
        }
        if (m_values.size() >= m_capacity) {
            m_values.clear();
        }
        return *m_values.insert(key, make());
    }

private:
    qsizetype m_capacity;
    QHash<QString, Value> m_values;
};

} // namespace brannox::ui
