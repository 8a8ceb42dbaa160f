#include "ListSearch.h"

namespace dd {

ListSearch ListSearch::contains(const Dialect& dialect, const QStringList& columns,
                                const QString& text, const QString& prefix) {
    ListSearch s;
    if (text.isEmpty() || columns.isEmpty()) {
        s.condition = QStringLiteral("(1 = 1)");
        return s;
    }
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    QStringList any;
    for (int i = 0; i < columns.size(); ++i) {
        const QString name = prefix + QString::number(i);
        any << QStringLiteral("(%1 %2 :%3)").arg(columns.at(i), dialect.like(), name);
        s.params.push_back({name, pattern});
    }
    s.condition = QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    return s;
}

}  // namespace dd
