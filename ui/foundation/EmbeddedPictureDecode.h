#pragma once

#include <thread>

#include <juce_graphics/juce_graphics.h>

namespace nalvex::ui
{
/** An embedded picture, decoded once per process on a worker thread.

    The first editor of a process pays for two things before it can draw at all: JUCE 7's
    first font, which scans every font file installed, and its largest picture. Started
    before the editor's other start-up work, the decoding runs beside the font scan instead
    of after it; get() waits for what is left of it. Every later user finds the picture
    decoded, however long after (JUCE's own image cache forgets it 5 s after last use).
    Message thread only; the worker is joined before this object is gone. */
class EmbeddedPictureDecode
{
public:
    EmbeddedPictureDecode (const void* data, int size);
    ~EmbeddedPictureDecode();

    /** The picture, once the worker (if any) has finished; invalid when the data is no image. */
    juce::Image get();

private:
    const void* data;
    int size;
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedPictureDecode)
};
}
