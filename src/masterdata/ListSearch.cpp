/*
 * Builds one bracketed OR of LIKE tests, one per column, each bound to its own parameter (prefix
 * plus index, e.g. s0, s1) carrying the same pattern. Empty text or no columns gives an
 * always-true condition with no parameters.
 */
#include "ListSearch.h"

namespace dd {

ListSearch ListSearch::contains(const Dialect& dialect, const QStringList& columns,
                                const QString& text, const QString& prefix) {
    ListSearch s;
    if (text.isEmpty() || columns.isEmpty()) {
        s.condition = QStringLiteral("(1 = 1)");
        return s;
    }
    // '%' and '_' are looked for as typed, like any other character.
    const QString pattern = Dialect::containsPattern(text);
    QStringList any;
    for (int i = 0; i < columns.size(); ++i) {
        const QString name = prefix + QString::number(i);
        any << QLatin1Char('(') + dialect.likeParam(columns.at(i), name) + QLatin1Char(')');
        s.params.push_back({name, pattern});
    }
    s.condition = QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    return s;
}

}  // namespace dd
