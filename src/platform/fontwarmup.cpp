#include "platform/fontwarmup.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <fontconfig/fontconfig.h>
#define KORVANE_HAVE_FONTCONFIG 1
#endif

FontConfigWarmUp::FontConfigWarmUp() {
#ifdef KORVANE_HAVE_FONTCONFIG
    // FcInit sets the process's configuration once; Qt's own call later
    // finds it in place.
    m_thread = std::thread([] { FcInit(); });
#endif
}

FontConfigWarmUp::~FontConfigWarmUp() {
    finish();
}

void FontConfigWarmUp::finish() {
    if (m_thread.joinable())
        m_thread.join();
}
