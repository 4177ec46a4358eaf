// The entry point of the speech module, which the program loads on its first
// word or recording: libespeak-ng, Qt Multimedia and the libraries they bring
// stay out of start-up.
#include "speech/espeakspeaker.h"
#include "speech/voicerecorder.h"

extern "C" Q_DECL_EXPORT ui::Speaker *strawmill_make_speaker()
{
    return new speech::EspeakSpeaker;
}

extern "C" Q_DECL_EXPORT ui::VoiceInput *strawmill_make_voice_input()
{
    return new speech::VoiceRecorder;
}
