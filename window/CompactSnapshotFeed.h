// Where the compact views get their snapshot: connect to Made, or read
// Latest when made between passes. Made is emitted on the GUI thread, once
// a pass; a view that is deleted is disconnected by Qt.
#pragma once

#include "CompactSnapshot.h"

#include <QObject>

class TCompactSnapshotFeed : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Nothing selected until the first snapshot is made.
    const TCompactSnapshot& Latest() const { return latest_; }

    // `make` writes the next snapshot over the latest (see
    // FillCompactSnapshot), which then goes to every view.
    template <typename Make> void Publish(Make&& make) {
        make(latest_);
        emit Made(latest_);
    }

signals:
    void Made(const TCompactSnapshot& snapshot);

private:
    TCompactSnapshot latest_;
};
