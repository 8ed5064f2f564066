#pragma once

// SIGINT and SIGTERM quit the application as its close button does (the
// settings are written). The handler only writes a byte to a pipe; the
// message loop watches the pipe's other end and asks the application to quit
// on the message thread.

namespace Zelo::Vemo::App
{

class QuitSignals
{
public:
    QuitSignals();
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    int readEnd = -1;
};

} // namespace Zelo::Vemo::App
