#pragma once

// Shared pieces of the reliability tests: a firm to work on, the workers that load it from other
// processes, and the checks every copy or end state must pass.
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <memory>
#include <vector>

#include "TempDatabase.h"
#include "data/ConsistencyCheck.h"

namespace dd::reliability {

// Products every customer's working list holds, with the stock they start with.
inline const QStringList& productCodes() {
    static const QStringList codes = {QStringLiteral("A"), QStringLiteral("B"),
                                      QStringLiteral("C")};
    return codes;
}
constexpr double kInitialStock = 100000;

// Customers with the three products on their working lists.
inline void setUpFirm(Database& db, const QStringList& customers) {
    Transaction tx(db);
    for (const QString& code : productCodes())
        db.exec(QStringLiteral("INSERT INTO sp (商品编号, 名称, 库存) VALUES (:c, :c, :s)"),
                {{QStringLiteral("c"), code}, {QStringLiteral("s"), kInitialStock}});
    for (const QString& customer : customers) {
        db.exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES (:k)"),
                {{QStringLiteral("k"), customer}});
        for (const QString& code : productCodes())
            db.exec(QStringLiteral("INSERT INTO cust_sp (客户名称, 商品编号, 名称, 售价) VALUES "
                                   "(:k, :c, :c, 2)"),
                    {{QStringLiteral("k"), customer}, {QStringLiteral("c"), code}});
    }
    tx.commit();
}

// Other workstations: one dd_issue_worker process per customer, each issuing `notes` notes.
class Workers {
public:
    Workers(const QString& url, const QStringList& customers, int notes) {
        for (const QString& customer : customers) {
            auto p = std::make_unique<QProcess>();
            p->start(dd::test::binFolder() + QStringLiteral("/dd_issue_worker"),
                     {url, customer, QString::number(notes)});
            m_processes.push_back(std::move(p));
        }
    }
    ~Workers() {
        for (auto& p : m_processes)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
    }
    bool running() {
        for (auto& p : m_processes)
            if (p->state() != QProcess::NotRunning) return true;
        return false;
    }
    // Waits for every worker; empty when all succeeded, else what the failing ones said.
    QString finish(int msecs) {
        QString errors;
        for (auto& p : m_processes) {
            if (!p->waitForFinished(msecs)) errors += QStringLiteral("worker did not finish\n");
            if (p->exitCode() != 0)
                errors += QString::fromUtf8(p->readAllStandardError()) + QLatin1Char('\n');
        }
        return errors;
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// What every state of a firm loaded only by issuing must show, beyond the general check: stock
// explained exactly by the stored lines, and the counter no further ahead of the highest number
// than the numbers the `workstations` may hold reserved while their print dialog is open.
// Empty when it holds, else what is wrong.
inline QString issuedStateProblems(Database& db, int workstations) {
    QStringList problems;
    const auto check = ConsistencyCheck::run(db);
    if (!check.ok()) problems << check.text();
    for (const QString& code : productCodes()) {
        const double stock = db.scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = :c"),
                                       {{QStringLiteral("c"), code}})
                                 .toDouble();
        const double issued =
            db.scalar(
                  QStringLiteral("SELECT COALESCE(SUM(数量), 0) FROM shdsp WHERE 商品编号 = :c"),
                  {{QStringLiteral("c"), code}})
                .toDouble();
        if (stock + issued != kInitialStock)
            problems << QStringLiteral("%1: 库存 %2 + 已开 %3 ≠ %4")
                            .arg(code)
                            .arg(stock)
                            .arg(issued)
                            .arg(kInitialStock);
    }
    const qint64 notes = db.scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toLongLong();
    if (notes > 0) {
        const QString highest =
            db.scalar(QStringLiteral("SELECT MAX(送货单号) FROM shd")).toString();
        const qint64 counter = db.scalar(QStringLiteral("SELECT 送货单号 FROM djno")).toLongLong();
        if (counter > highest.right(4).toLongLong() + 1 + workstations)
            problems << QStringLiteral("计数器 %1 远超最大单号 %2").arg(counter).arg(highest);
    }
    return problems.join(QLatin1Char('\n'));
}

}  // namespace dd::reliability
