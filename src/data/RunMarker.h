#pragma once

#include <QLockFile>
#include <QString>

namespace dd {

// Tells whether the program's previous run on a data folder ended without closing (killed,
// crashed, the power lost): a marker file is held while the program runs and removed when this
// object goes, at every orderly end of the program.
class RunMarker {
public:
    explicit RunMarker(const QString& dataFolder);

    // Takes the marker for this run. True when a previous run that has ended left its marker
    // behind. While another copy of the program runs on the same folder, the marker stays that
    // copy's and this returns false.
    bool start();
    bool held() const { return m_held; }

    static QString fileName() { return QStringLiteral("deliverydesk.running"); }

private:
    QLockFile m_lock;
    QString m_path;
    bool m_held = false;
};

}  // namespace dd
