// The entry point of the speech module, which the program loads on its first
// word: libespeak-ng, Qt Multimedia and the libraries they bring stay out of
// start-up.
#include "speech/espeakspeaker.h"

extern "C" Q_DECL_EXPORT ui::Speaker *strawmill_make_speaker()
{
    return new speech::EspeakSpeaker;
}
