#pragma once

#include <QImage>

namespace dd {

// A drawn blank cheque: the form the cheque screen lays its boxes over and the preview and the
// designer show under the printed texts (it is never printed). Landscape it is 240 × 80 mm with
// the stub on the left, or the 180 mm cheque body alone; portrait the same turned clockwise, as
// a cheque is fed upright.
class ChequePicture {
public:
    static QImage draw(bool stub, bool portrait, double pixelsPerMm = 6.0);
};

}  // namespace dd
