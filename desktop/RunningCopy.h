// One copy of the program per program folder and user. Two copies of one folder
// would each save the options they loaded, the later one over the other's change,
// and show two icons. The first start holds the folder's name, an abstract unix
// socket that the kernel gives to one process alone and takes back when it ends;
// a later start of the same folder by the same user asks that copy to come forward
// and ends. Both sides check who the other is: another user's process can neither
// call our window forward nor, by taking the name first, keep our copy from running.
#pragma once

#include <QByteArray>
#include <QObject>

class RunningCopy : public QObject {
    Q_OBJECT
public:
    // Holds the folder's name, or asks the copy that holds it to come forward.
    explicit RunningCopy(const QByteArray& folder, QObject* parent = nullptr);
    ~RunningCopy() override;

    // Another copy of this user runs from the folder and was asked to come forward:
    // this one should end without touching anything.
    bool forwarded() const { return m_forwarded; }
    // The abstract socket's name for the folder and the user, without its NUL.
    static QByteArray nameFor(const QByteArray& folder, unsigned uid);

signals:
    // A later start of this folder by this user asked this copy to come forward.
    void forwardAsked();

private:
    void acceptAll();

    int m_listener = -1;
    bool m_forwarded = false;
};
