#pragma once

#include <QString>
#include <QStringList>

namespace dd {

// The status words of a delivery note (shd.状态), as stored and shown.
class NoteStatus {
public:
    static QString unprinted() { return QStringLiteral("未打印"); }
    static QString printed() { return QStringLiteral("已打印"); }
    static QString signedBack() { return QStringLiteral("已签回"); }
    static QString paid() { return QStringLiteral("已收款"); }
    static QString posted() { return QStringLiteral("已过账"); }
    static QString voided() { return QStringLiteral("已作废"); }
    static QString outside() { return QStringLiteral("外发单"); }

    // The seven statuses in menu order.
    static QStringList all() {
        return {unprinted(), printed(), signedBack(), paid(), posted(), voided(), outside()};
    }
    static bool isStatus(const QString& word) { return all().contains(word); }
    // Only a note still waiting for its first print may be changed, deleted or renumbered.
    static bool isEditable(const QString& status) { return status == unprinted(); }
};

}  // namespace dd
