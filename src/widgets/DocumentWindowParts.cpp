#include "DocumentWindowParts.h"

#include <QDate>
#include <QDateTime>
#include <QPushButton>

namespace dd {

QPushButton* DocumentWindowParts::button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString(text).remove(QLatin1Char('&')).remove(QLatin1Char(' ')));
    b->setAutoDefault(false);
    return b;
}

QString DocumentWindowParts::cellText(const QVariant& value) {
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString();
}

}  // namespace dd
