/*
 * Looks up template objects by name and turns band and object kinds into the names used in
 * template files and back. Each translation walks one constant table per enum, so a new kind needs
 * one row in its table; a kind missing from the table gives an empty name, and an unknown name
 * gives false and leaves the output untouched.
 */
#include "report/ReportTemplate.h"

namespace dd::report {

namespace {

struct BandName {
    BandKind kind;
    const char* name;
};
constexpr BandName kBandNames[] = {
    {BandKind::ReportTitle, "report-title"},
    {BandKind::PageHeader, "page-header"},
    {BandKind::Master, "master"},
    {BandKind::DataFooter, "data-footer"},
    {BandKind::PageFooter, "page-footer"},
    {BandKind::ReportSummary, "report-summary"},
};

struct ObjectName {
    ObjectKind kind;
    const char* name;
};
constexpr ObjectName kObjectNames[] = {
    {ObjectKind::Text, "text"}, {ObjectKind::Picture, "picture"}, {ObjectKind::Barcode, "barcode"},
    {ObjectKind::Line, "line"}, {ObjectKind::Rect, "rect"},
};

}  // namespace

ReportObject* ReportTemplate::object(const QString& name) {
    // The non-const lookup reuses the const one and casts the constness away, which holds because
    // `this` is non-const here.
    return const_cast<ReportObject*>(std::as_const(*this).object(name));
}

const ReportObject* ReportTemplate::object(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    // Bands are searched in order and objects within a band in order, so with a repeated name the
    // first one wins; objects() collects every match.
    for (const ReportBand& band : bands)
        for (const ReportObject& o : band.objects)
            if (o.name.compare(name, Qt::CaseInsensitive) == 0) return &o;
    return nullptr;
}

std::vector<ReportObject*> ReportTemplate::objects(const QString& name) {
    std::vector<ReportObject*> found;
    if (name.isEmpty()) return found;
    for (ReportBand& band : bands)
        for (ReportObject& o : band.objects)
            if (o.name.compare(name, Qt::CaseInsensitive) == 0) found.push_back(&o);
    return found;
}

QString ReportTemplate::bandKindName(BandKind kind) {
    for (const auto& b : kBandNames)
        if (b.kind == kind) return QString::fromLatin1(b.name);
    return {};
}

bool ReportTemplate::bandKindFromName(const QString& name, BandKind* kind) {
    for (const auto& b : kBandNames) {
        // Exact comparison: unlike object names, kind names are case sensitive.
        if (name == QLatin1String(b.name)) {
            *kind = b.kind;
            return true;
        }
    }
    return false;
}

QString ReportTemplate::objectKindName(ObjectKind kind) {
    for (const auto& o : kObjectNames)
        if (o.kind == kind) return QString::fromLatin1(o.name);
    return {};
}

bool ReportTemplate::objectKindFromName(const QString& name, ObjectKind* kind) {
    for (const auto& o : kObjectNames) {
        if (name == QLatin1String(o.name)) {
            *kind = o.kind;
            return true;
        }
    }
    return false;
}

}  // namespace dd::report
