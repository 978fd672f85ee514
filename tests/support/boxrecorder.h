#pragma once
// Records every message box instead of showing it, for as long as it lives.
#include "messages.h"

#include <QList>
#include <QString>

struct RecordedBox {
    kr::BoxKind kind;
    QString caption;
    QString text;
    QString detail; // the informative text under the message, if any
};

class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder &) = delete;
    BoxRecorder &operator=(const BoxRecorder &) = delete;

    QList<RecordedBox> boxes;
    QStringList texts() const;
    void clear() { boxes.clear(); }

private:
    kr::BoxPresenter previous_;
};
