#pragma once

#include <QDate>
#include <QDateTime>

namespace dd {

// Where services take "today" and "now" from, so that tests and the command line can set the day.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }

    // The process-wide clock: the system clock unless a fixed day was set (command line --today).
    static const Clock& system();
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime at) : m_at(std::move(at)) {}
    explicit FixedClock(QDate day) : m_at(day, QTime(9, 0)) {}
    QDateTime now() const override { return m_at; }
    void set(QDateTime at) { m_at = std::move(at); }
    void setDay(QDate day) { m_at = QDateTime(day, m_at.time()); }

private:
    QDateTime m_at;
};

}  // namespace dd
