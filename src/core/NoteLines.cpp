/*
 * Names the delivery-line columns by role. Each list is a function-local static, built on first
 * use and returned by reference, so callers share one instance.
 */
#include "NoteLines.h"

namespace dd {

const QStringList& NoteLines::sharedColumns() {
    static const QStringList c = {
        "客户名称", "商品编号", "条码", "名称",     "规格型号", "产地",     "类别",     "单位",
        "数量",     "售价",     "折扣", "金额",     "散数",     "散数单价", "散数单位", "单位数量",
        "税率",     "含税单价", "税额", "采购单号", "备注",     "其它1",    "其它2",    "其它3"};
    return c;
}

// Includes 其它3: the one 其它 column read as a number.
const QStringList& NoteLines::numberColumns() {
    static const QStringList c = {"数量",     "售价", "折扣",     "金额", "散数", "散数单价",
                                  "单位数量", "税率", "含税单价", "税额", "其它3"};
    return c;
}

// Ends with ddid and leaves out 条码, unlike copiedColumns(), which carries 条码 but not ddid.
const QStringList& NoteLines::issuedColumns() {
    static const QStringList c = {"id",   "商品编号", "名称",     "规格型号", "产地",
                                  "单位", "数量",     "售价",     "折扣",     "金额",
                                  "备注", "散数",     "散数单价", "税率",     "含税单价",
                                  "税额", "单位数量", "散数单位", "采购单号", "客户名称",
                                  "类别", "其它1",    "其它2",    "其它3",    "ddid"};
    return c;
}

const QStringList& NoteLines::copiedColumns() {
    static const QStringList c = {"id",       "商品编号", "名称",     "规格型号", "产地",
                                  "单位",     "数量",     "售价",     "金额",     "备注",
                                  "客户名称", "类别",     "折扣",     "条码",     "散数",
                                  "散数单价", "其它1",    "其它2",    "其它3",    "税率",
                                  "含税单价", "税额",     "单位数量", "散数单位", "采购单号"};
    return c;
}

// The working list recomputes on discount and loose values and on 类别, the desk factor.
const QStringList& NoteLines::deskRecomputeColumns() {
    static const QStringList c = {"数量", "售价", "折扣", "散数", "散数单价", "规格型号", "类别"};
    return c;
}

const QStringList& NoteLines::noteRecomputeColumns() {
    // A stored note's discount alone recomputes nothing (the records screen always worked so).
    static const QStringList c = {"数量", "售价", "规格型号"};
    return c;
}

}  // namespace dd
