// Paint cost of each control at 100 % and 200 %: one iteration paints the control and its
// children into an image of the scaled size, as the rescaling editor shell would. Each
// control is shown in a busy state (lit meters, a readout over the knob, hover outline).

#include <functional>
#include <memory>

#include <benchmark/benchmark.h>
#include <BinaryData.h>

#include "processor/VortaneAudioProcessor.h"
#include "ui/controls/AnimatedVortaneTextButton.h"
#include "ui/controls/BarButton.h"
#include "ui/controls/InteractiveSlider.h"
#include "ui/controls/VortaneButtonLAF.h"
#include "ui/controls/VortaneGRBar.h"
#include "ui/controls/VortaneHorizontalDotLAF.h"
#include "ui/controls/VortaneKnobLAF.h"
#include "ui/controls/VortaneLEDBar.h"
#include "ui/controls/VortaneThumbLAF.h"
#include "ui/controls/VortaneWidthRangeSlider.h"
#include "ui/foundation/EmbeddedFonts.h"

namespace
{
// Gives a square image of edge by edge pixels, whatever the shape of the source. Decoding and the
// high-quality resampling happen here, while the fixture is built, so neither is counted in a
// paint time.
juce::Image embeddedImage (const char* data, int size, int edge)
{
    return juce::ImageCache::getFromMemory (data, size).rescaled (edge, edge, juce::Graphics::highResamplingQuality);
}

/** Everything a control needs to exist: looks, a processor for the meters and the band. */
struct Fixture
{
    VortaneButtonLAF buttonLook;
    VortaneKnobLAF knobLook { embeddedImage (BinaryData::vortane_KNOB_BLUE_png, BinaryData::vortane_KNOB_BLUE_pngSize, 64) };
    VortaneHorizontalDotLAF dotLook { embeddedImage (BinaryData::vortane_SLIDER_SKYBLUE_png, BinaryData::vortane_SLIDER_SKYBLUE_pngSize, 40) };
    // The rectangle covers the whole 40 by 40 image made beside it, so the two sizes have to
    // change together.
    VortaneThumbLAF thumbLook { embeddedImage (BinaryData::vortane_SLIDER_AZZURRO_png, BinaryData::vortane_SLIDER_AZZURRO_pngSize, 40), { 0, 0, 40, 40 } };
    VortaneAudioProcessor processor;
};

Fixture& fixture()
{
    // Built on the first call, not at program start: the processor and images need JUCE running,
    // and the processor must see the temporary HOME that main sets first. All controls share this
    // one instance.
    static Fixture f;
    return f;
}

// Stands in for the audio thread. The counter is raised last, so a reader that sees the new count
// finds the new levels already stored.
void publishMeters (VortaneAudioProcessor& p, float level, float reduction)
{
    p.outputPeakDb[0].store (level);
    p.outputPeakDb[1].store (level);

    for (auto& r : p.limiterReductionDb)
        r.store (reduction);

    p.meterCounter.fetch_add (1);
}

void paintLoop (benchmark::State& state, juce::Component& c)
{
    const auto scale = (float) state.range (0) / 100.0f;
    // Allocated and cleared once, outside the timed loop; later iterations paint over earlier
    // ones. At argument 200 the scale is 2, so a 64 by 64 knob gets a 128 by 128 image.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true);

    for (auto _ : state)
    {
        // A fresh context for each iteration keeps the scale from multiplying up from one paint to
        // the next.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}

std::unique_ptr<juce::Component> barButton()
{
    auto b = std::make_unique<BarButton> ("Factory/Default", montserratFont (16.0f));
    b->setSize (372, 34);
    // Set directly, since no mouse enters the control here to raise it.
    b->hover = 1.0f;
    return b;
}

std::unique_ptr<juce::Component> toggle (const char* text, const char* icon, int index, int size)
{
    auto b = std::make_unique<AnimatedVortaneTextButton> (text);
    b->setLookAndFeel (&fixture().buttonLook);

    // Without an icon neither property is set, and index has no effect.
    if (icon != nullptr)
    {
        b->getProperties().set ("vortaneIcon", icon);
        b->getProperties().set ("waveformIndex", index);
    }

    b->setSize (size, size);
    return b;
}

std::unique_ptr<juce::Component> knob()
{
    auto k = std::make_unique<InteractiveSlider>();
    k->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    k->setLookAndFeel (&fixture().knobLook);
    // The range comes before the value because a slider clamps its value to the range it has at
    // that moment.
    k->setRange (-24.0, 24.0);
    k->setValue (6.5, juce::dontSendNotification);
    k->readoutFontHeight = 14.0f;
    k->readoutFontFamily = "Montserrat";
    k->setSize (64, 64);
    k->showValueText();
    return k;
}

/** A voice slider or fader: drawn by its look alone, the value shown in its caption. */
std::unique_ptr<juce::Component> linearSlider (juce::Slider::SliderStyle style, juce::LookAndFeel& look, int width, int height)
{
    auto s = std::make_unique<InteractiveSlider>();
    s->setSliderStyle (style);
    s->setLookAndFeel (&look);
    s->overlayEnabled = false;
    s->setValue (0.4, juce::dontSendNotification);
    s->setSize (width, height);
    return s;
}

std::unique_ptr<juce::Component> levelMeter()
{
    auto m = std::make_unique<VortaneLEDBar> (fixture().processor);
    m->setSize (44, 167);

    // The value is published again before each tick, so the meter sees sixty fresh updates and any
    // smoothing has time to approach -7 dB before painting is timed.
    for (int i = 0; i < 60; ++i)
    {
        publishMeters (fixture().processor, -7.0f, 0.0f);
        m->tick();
    }

    return m;
}

std::unique_ptr<juce::Component> reductionBar()
{
    auto m = std::make_unique<VortaneGRBar> (fixture().processor, 0);
    m->setSize (24, 182);

    // Overwrites the levels that other controls left in the shared processor, so the bar does not
    // depend on which benchmark ran before.
    for (int i = 0; i < 60; ++i)
    {
        publishMeters (fixture().processor, 0.0f, -9.0f);
        m->tick();
    }

    return m;
}

std::unique_ptr<juce::Component> rangeSlider()
{
    auto r = std::make_unique<VortaneWidthRangeSlider> (fixture().processor.parameters, "hpf", "lpf");
    r->showTrack = true;
    r->setSize (448, 60);
    return r;
}

void registerPaint (const char* name, std::function<std::unique_ptr<juce::Component>()> make)
{
    // The factory is captured by value because the benchmark runs long after this function has
    // returned. Each run makes its own control before the timed loop, and the two arguments reach
    // paintLoop as percentages.
    benchmark::RegisterBenchmark ((juce::String ("Paint/") + name).toRawUTF8(), [make] (benchmark::State& state)
    {
        auto control = make();
        paintLoop (state, *control);
        // The looks belong to the fixture, not to the control, so the control lets go of its look
        // before it is destroyed.
        control->setLookAndFeel (nullptr);
    })->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
}

// Initialising this constant registers the benchmarks before main runs them. Calls to fixture()
// must stay inside the lambdas: a look passed directly here would build the processor before JUCE
// and HOME are set up.
const bool registered = []
{
    registerPaint ("BarButton", barButton);
    registerPaint ("ToggleText", [] { return toggle ("BPM", nullptr, 0, 48); });
    registerPaint ("TogglePowerIcon", [] { return toggle ("", "power", 0, 32); });
    registerPaint ("ToggleSineIcon", [] { return toggle ("", "wave", 0, 48); });
    registerPaint ("KnobWithReadout", knob);
    registerPaint ("DotSlider", [] { return linearSlider (juce::Slider::LinearHorizontal, fixture().dotLook, 224, 48); });
    registerPaint ("Fader", [] { return linearSlider (juce::Slider::LinearVertical, fixture().thumbLook, 48, 168); });
    registerPaint ("LevelMeter", levelMeter);
    registerPaint ("GainReductionBar", reductionBar);
    registerPaint ("RangeSlider", rangeSlider);
    return true;
}();
}
