#pragma once

#include <QString>
#include <optional>

namespace dd {

// A refusal worded for the user ("送货数量不能为零!"): the screen shows it in a message box with
// the given caption and icon, the command line prints it to stderr and exits with code 2.
struct Refusal {
    enum class Icon { Information, Warning, Error, Question };

    QString message;
    QString caption = QStringLiteral("信息");
    Icon icon = Icon::Warning;

    static Refusal warning(const QString& text, const QString& caption = QStringLiteral("信息")) {
        return Refusal{text, caption, Icon::Warning};
    }
    static Refusal info(const QString& text, const QString& caption = QStringLiteral("信息")) {
        return Refusal{text, caption, Icon::Information};
    }
    static Refusal error(const QString& text, const QString& caption = QStringLiteral("信息")) {
        return Refusal{text, caption, Icon::Error};
    }
};

// The result of a service call that either yields a value or is refused.
template <typename T>
class Outcome {
public:
    Outcome(T value) : m_value(std::move(value)) {}
    Outcome(Refusal refusal) : m_refusal(std::move(refusal)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *m_value; }
    T& value() { return *m_value; }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return &*m_value; }
    // An accepted outcome has no refusal: it reads as an empty one, so a message built for a
    // check that passed (test macros build theirs before looking at the condition) is harmless.
    const Refusal& refusal() const {
        static const Refusal none{};
        return m_refusal ? *m_refusal : none;
    }

private:
    std::optional<T> m_value;
    std::optional<Refusal> m_refusal;
};

// For calls that return nothing but may be refused.
struct Done {};
using Result = Outcome<Done>;
inline Result done() {
    return Result(Done{});
}

}  // namespace dd
