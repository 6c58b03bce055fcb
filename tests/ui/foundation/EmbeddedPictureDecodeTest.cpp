// The editor's background picture is decoded once per process, off the message thread,
// and every editor after the first shows that same picture at once.

#include <BinaryData.h>

#include <gtest/gtest.h>

#include "processor/VortaneAudioProcessor.h"
#include "ui/editor/VortaneAudioProcessorEditor.h"
#include "ui/foundation/EmbeddedPictureDecode.h"

TEST (EmbeddedPictureDecode, OnePictureForEveryUserOfTheProcess)
{
    juce::ScopedJuceInitialiser_GUI gui;

    juce::Image first;
    {
        nalvex::ui::EmbeddedPictureDecode decode (BinaryData::vortane_BG_png, BinaryData::vortane_BG_pngSize);
        first = decode.get();
    }

    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 1696, 1280));

    // Long after, when JUCE's image cache has let go of it: the same pixels, not a new decoding.
    juce::ImageCache::releaseUnusedImages();
    nalvex::ui::EmbeddedPictureDecode again (BinaryData::vortane_BG_png, BinaryData::vortane_BG_pngSize);
    EXPECT_EQ (again.get(), first);

    VortaneAudioProcessor processor;
    for (int i = 0; i < 2; ++i)
    {
        VortaneAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.backgroundLayer->background, first);
        EXPECT_EQ (editor.backgroundLayer->softened, first);
    }

    // Something that is no picture decodes to nothing, and a decoder never asked is joined.
    const char notAPicture[] = "not a picture";
    nalvex::ui::EmbeddedPictureDecode nothing (notAPicture, (int) sizeof (notAPicture));
    EXPECT_FALSE (nothing.get().isValid());
    nalvex::ui::EmbeddedPictureDecode unasked (notAPicture + 1, (int) sizeof (notAPicture) - 1);
}
