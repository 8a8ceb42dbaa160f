/*
 * Formats and shows, as an error box, a database failure caught by ScreenAction::run().
 */
#include "ScreenAction.h"

#include "MessageBoxes.h"

namespace dd {

QString ScreenAction::failureText(const DbError& e) {
    return QStringLiteral("数据库出错, 这次操作没有完成:\n%1").arg(e.message());
}

void ScreenAction::failed(QWidget* parent, const DbError& e) {
    MessageBoxes::error(parent, failureText(e));
}

}  // namespace dd
