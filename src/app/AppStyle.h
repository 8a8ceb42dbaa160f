#pragma once

namespace dd {

// The program's look: the platform's own style when 标准主题 is on, otherwise our styled look
// (Fusion with the program's palette and style sheet).
class AppStyle {
public:
    static void apply(bool standardTheme);
    static const char* styleSheet();
};

}  // namespace dd
