// Holds the run marker of a data folder until it is killed, as a running program does.
//   dd_run_marker_holder FOLDER
#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

#include "data/RunMarker.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) return 2;
    dd::RunMarker marker(app.arguments().at(1));
    marker.start();
    QTextStream(stdout) << (marker.held() ? "held" : "not held") << Qt::endl;
    for (;;)
        QThread::sleep(1);
}
