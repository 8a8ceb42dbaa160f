#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "report/ReportTemplate.h"

namespace dd::report {

// Our template format. Sizes and positions are millimetres; objects sit relative to their band.
//
// clang-format off
//   <report version="1">
//     <page width="215" height="140" left="10" right="10" top="9" bottom="9" copies="1"
//           printer="" offset-x="0" offset-y="0"/>
//     <background x="0" y="0" w="240" h="80">base64 image of a scanned form</background>
//     <band kind="report-title|page-header|master|data-footer|page-footer|report-summary"
//           height="42" [dataset="sdbst" stretch="true" fill-page="true"]>
//       <text name x y w h font size bold italic underline align="left|center|right"
//             valign="top|middle|bottom" wrap shrink frame="all|none|left top right bottom"
//             frame-width
//             padding color background visible printable format stretch running rotation
//             cell-width pages="all|last|not-last">
//         客户：[xhbdbst."客户名称"]</text>
//       <picture name x y w h keep-aspect>base64 PNG</picture>
//       <barcode name x y w h type="auto|code128|ean13|qr" show-text>[sdbst."条码"]</barcode>
//       <line x y w h frame-width color/>   (from x,y to x+w,y+h)
//       <rect x y w h frame frame-width color background/>
//     </band>
//   </report>
//
// Expressions in text: [dataset."column"] (or [dataset.column]), [SUM(dataset."column")],
// [LINE] (row number in a master band), [PAGE], [PAGES], and [objectName] for another object's
// text.
// clang-format on
class TemplateXml {
public:
    // Reads a template. A document that is not well-formed XML or names an unknown band, object
    // kind or attribute value is refused: nullopt, and `error` names the line.
    static std::optional<ReportTemplate> parse(const QByteArray& xml, QString* error);
    // Writes a template as UTF-8 XML that parse() reads back unchanged.
    static QByteArray write(const ReportTemplate& t);
};

}  // namespace dd::report
