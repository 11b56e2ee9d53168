// Stands in for the frame beside a copy of the launcher: prints what the
// launcher's display bus lookup gave it, and whether a process was left for
// it to reap.
#include "shell/busname.h"
#include "shell/handover.h"

#include <cerrno>
#include <cstdio>
#include <sys/wait.h>

int main() {
    const bool noted = qEnvironmentVariableIsSet(busname::kDisplayBusLookup);
    const QByteArray address = takeDisplayBusLookup(10000);
    const bool noteGone = !qEnvironmentVariableIsSet(busname::kDisplayBusLookup);
    errno = 0;
    const bool nothingToReap = ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
    std::printf("noted %d\naddress %s\nnote_gone %d\nnothing_to_reap %d\n", noted,
                address.constData(), noteGone, nothingToReap);
    return 0;
}
