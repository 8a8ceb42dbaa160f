#include "RunMarker.h"

#include <QDir>
#include <QFileInfo>

namespace dd {

RunMarker::RunMarker(const QString& dataFolder)
    : m_lock(QDir(dataFolder).filePath(fileName())), m_path(QDir(dataFolder).filePath(fileName())) {
    // Only a marker whose process is gone is left behind; a long run is not.
    m_lock.setStaleLockTime(0);
}

bool RunMarker::start() {
    if (m_held) return false;
    const bool leftBehind = QFileInfo::exists(m_path);
    m_held = m_lock.tryLock(0);
    return leftBehind && m_held;
}

}  // namespace dd
