#pragma once

#include <QObject>

namespace velarin::app {

// A state store: holds one immutable state value and says when it changed. Views watch `changed` and
// read the new state.
class Store : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

// A scan store also says which part of its state changed, so that a view redraws only that part. Each
// change emits the signals of the parts it touched, then `changed`.
class ScanStore : public Store {
    Q_OBJECT
public:
    using Store::Store;
Q_SIGNALS:
    // The status, the error, or what the last scan or delete reported (freed, failed, stopped, notes).
    void statusChanged();
    // A progress event of the running scan or delete, or progress cleared.
    void progressChanged();
    void selectionChanged();
    // Another result (a new scan's, one shrunk by a delete, or none).
    void resultReplaced();
};

}  // namespace velarin::app
