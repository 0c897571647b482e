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

}  // namespace velarin::app
