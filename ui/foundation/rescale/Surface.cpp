/*
 * Shows a content component at a fixed scale step and lets the user pick another step from a
 * fading menu. A scale change is a request: setScale chooses a step and asks the owner for a size,
 * then scaleStep, run from the timer, measures what the host shows and either commits the step or
 * gives up after a timeout. Only a confirmed step is written to the settings file. The menu runs
 * through menuState, and the same timer drives its fades. Code that ends the menu goes through
 * closeMenu for a fade or destroyMenu for an immediate teardown.
 */
#include "ui/foundation/rescale/Surface.h"

#include <algorithm>

#include "ui/foundation/rescale/ScaleMenu.h"

namespace zavRescale
{
namespace
{
double defaultClock()
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::String stepText (int percent)
{
    return juce::String (percent) + "%";
}
} // namespace

//==============================================================================
Surface::ResizeButton::ResizeButton()
    : juce::Button ("Interface size"),
      clock (defaultClock)
{
    icon.startNewSubPath (4.0f, 10.0f);
    icon.lineTo (4.0f, 4.0f);
    icon.lineTo (10.0f, 4.0f);
    icon.startNewSubPath (4.0f, 4.0f);
    icon.lineTo (10.0f, 10.0f);
    icon.startNewSubPath (20.0f, 14.0f);
    icon.lineTo (20.0f, 20.0f);
    icon.lineTo (14.0f, 20.0f);
    icon.startNewSubPath (20.0f, 20.0f);
    icon.lineTo (14.0f, 14.0f);
}

Surface::ResizeButton::~ResizeButton()
{
    stopTimer();
}

float Surface::ResizeButton::hoverAt (double nowMs) const noexcept
{
    // The glide is linear and clamped at both ends: from 0 to 1, 125 ms after the start gives 0.5,
    // and any time past 250 ms gives exactly the target.
    const auto t = juce::jlimit (0.0, 1.0, (nowMs - hoverStartMs) / fadeLengthMs);
    return hoverFrom + (hoverTo - hoverFrom) * (float) t;
}

void Surface::ResizeButton::updateHover()
{
    const auto nowMs = clock();
    // The current value is taken before the target is compared, because a glide that reverses
    // halfway must start from where it stands rather than jump.
    hover = hoverAt (nowMs);

    const auto target = (menuOpen || isMouseOver (true) || getState() == buttonDown) ? 1.0f : 0.0f;

    // Comparing with hoverTo, not hover, lets repeated calls during a glide pass without
    // restarting it.
    if (target == hoverTo)
        return;

    hoverFrom = hover;
    hoverTo = target;
    hoverStartMs = nowMs;
    startTimer (fadeIntervalMs);
}

void Surface::ResizeButton::timerCallback()
{
    const auto nowMs = clock();
    // The value is updated before the stop test, so the last tick lands on the target and paints
    // it.
    hover = hoverAt (nowMs);
    repaint();

    if (nowMs - hoverStartMs >= fadeLengthMs)
        stopTimer();
}

void Surface::ResizeButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    updateHover();
}

void Surface::ResizeButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    updateHover();
}

void Surface::ResizeButton::mouseDown (const juce::MouseEvent& e)
{
    pressStarted = true;
    juce::Button::mouseDown (e);
}

void Surface::ResizeButton::mouseDrag (const juce::MouseEvent& e)
{
    if (pressStarted)
        juce::Button::mouseDrag (e);
}

void Surface::ResizeButton::mouseUp (const juce::MouseEvent& e)
{
    // The flag is cleared before the base class runs, since its mouseUp can call onClick and open
    // or close the menu.
    const auto pressWasHere = pressStarted;
    pressStarted = false;

    if (pressWasHere)
        juce::Button::mouseUp (e);
    else
        setState (isMouseOver (true) ? buttonOver : buttonNormal); // the press began elsewhere: no click

    updateHover();
}

void Surface::ResizeButton::paintButton (juce::Graphics& g, bool, bool)
{
    // The button state can change without passing through the mouse handlers above, so painting
    // checks the hover target as well.
    updateHover();

    // Half of the 1.75 stroke width is added on each side. The 16 by 16 icon becomes 17.75 wide,
    // so in the 16 px area left inside a 28 px button k is about 0.90.
    const auto pathBounds = icon.getBounds().expanded (0.875f);
    const auto area = getLocalBounds().toFloat().reduced (6.0f);
    juce::AffineTransform fit;

    if (pathBounds.getWidth() > 0.0f && pathBounds.getHeight() > 0.0f)
    {
        const auto k = juce::jmin (area.getWidth() / pathBounds.getWidth(), area.getHeight() / pathBounds.getHeight());
        fit = juce::AffineTransform::translation (-pathBounds.getCentreX(), -pathBounds.getCentreY())
                  .scaled (k)
                  .translated (area.getCentreX(), area.getCentreY());
    }

    // Opacity runs from 0.72 at rest to 1.0 under the mouse; a hover of 0.5 gives 0.86, which
    // rounds to byte 219.
    const auto alpha = 0.72f + 0.28f * hover;
    const auto alphaByte = alpha >= 1.0f ? (juce::uint8) 255
                         : alpha <= 0.0f ? (juce::uint8) 0
                                         : (juce::uint8) juce::roundToInt (alpha * 255.0f);

    g.setColour (juce::Colours::white.withAlpha (alphaByte));
    g.strokePath (icon, juce::PathStrokeType (1.75f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), fit);
}

//==============================================================================
Surface::Surface (std::unique_ptr<juce::Component> contentToShow,
                  const juce::String& nameOfSettings,
                  const juce::Font& fontOfMenu,
                  std::function<void (int, int)> sizeRequest,
                  const juce::File& settingsFileToUse)
    : content (std::move (contentToShow)),
      settingsName (nameOfSettings),
      menuFont (fontOfMenu),
      onSizeRequest (std::move (sizeRequest)),
      settingsFile (settingsFileToUse),
      clock (defaultClock)
{
    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        content->setTopLeftPosition (0, 0);
        // The size is recorded before listening starts, so that a later resize notice with the
        // same size is recognised as no change.
        lastContentWidth = content->getWidth();
        lastContentHeight = content->getHeight();
        content->addComponentListener (this);
    }

    addAndMakeVisible (resizeButton);
    resizeButton.setWantsKeyboardFocus (false);
    resizeButton.onClick = [this] { toggleMenu(); };
    resizeButton.setTooltip ("Interface size");

    // A missing entry reads as 0, which is no step, and so becomes 100. No size is requested here:
    // committedScale is what componentMovedOrResized falls back on while nothing is pending or
    // measured yet.
    const auto stored = ScalePreference (makeSettingsOptions(), settingsFile).readPercent();
    committedScale = isScaleStep (stored) ? stored : 100;

    startTimer (idleIntervalMs);
}

Surface::~Surface()
{
    stopTimer();
    // The box must go while menuLook, the resize button and this listener still exist, because
    // destroyMenu uses or detaches each of them.
    destroyMenu();

    if (content != nullptr)
        content->removeComponentListener (this);
}

bool Surface::isScaleStep (int percent) noexcept
{
    return std::find (scaleSteps.begin(), scaleSteps.end(), percent) != scaleSteps.end();
}

void Surface::setClock (Clock newClock)
{
    // An empty function is replaced by the default, so clock can be called without a check. The
    // button and the rows hold their own copies and must be updated along with it.
    clock = newClock != nullptr ? std::move (newClock) : Clock (defaultClock);
    resizeButton.clock = clock;

    if (menu != nullptr)
        for (auto& row : menu->rows)
            row->clock = clock;
}

double Surface::now() const
{
    return clock();
}

juce::uint32 Surface::nowMs32() const
{
    // Going through int64 makes the narrowing wrap modulo 2^32. The unsigned difference in
    // scaleStep stays right across a wrap: from 4294967000 to 296 is 592 ms.
    return (juce::uint32) (juce::int64) clock();
}

Surface::MenuBox* Surface::getMenuBox() const noexcept
{
    // The safe pointer turns null once the box component is destroyed, so the raw pointer is
    // handed out only while the box is alive.
    return menuBoxRef != nullptr ? menuBox.get() : nullptr;
}

juce::PropertiesFile::Options Surface::makeSettingsOptions() const
{
    // These options only serve to locate the file, and only when settingsFile is empty;
    // ScalePreference does its own reading and writing.
    juce::PropertiesFile::Options options;
    options.applicationName = settingsName;
    options.filenameSuffix = "settings";
    options.folderName = "nalvex";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

//==============================================================================
void Surface::resized()
{
    if (content == nullptr)
        return;

    const auto cw = content->getWidth();
    const auto ch = content->getHeight();

    if (cw < 1 || ch < 1)
        return;

    // The smaller ratio keeps the proportions: 800 by 600 content in a 1200 by 800 surface gets
    // 1.33, not 1.5. The content keeps its own size and is only transformed.
    const auto s = juce::jmin ((float) getWidth() / (float) cw, (float) getHeight() / (float) ch);
    const auto transform = juce::AffineTransform::scale (s);

    content->setTransform (transform);
    resizeButton.setTransform (transform);
    // These are content coordinates, since the button shares the content's transform: it leaves 8
    // px at the right and 6 px at the bottom before scaling.
    resizeButton.setBounds (cw - 36, ch - 34, 28, 28);
}

void Surface::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (menuBoxRef != nullptr && &component == menuBoxRef.getComponent())
    {
        placeMenuBox();
        return;
    }

    if (content == nullptr || &component != content.get() || ! wasResized)
        return;

    if (content->getWidth() == lastContentWidth && content->getHeight() == lastContentHeight)
        return;

    lastContentWidth = content->getWidth();
    lastContentHeight = content->getHeight();

    // The offered steps and the box position both depend on the content size, so an open menu is
    // dropped instead of adjusted.
    destroyMenu();
    startTimer (idleIntervalMs);

    // A pending request outranks the measured scale, and that outranks the stored one. Passing
    // persistRequested on keeps a user's unconfirmed pick due for saving.
    const auto s = requestedScale != 0 ? requestedScale
                 : shownScale != 0     ? shownScale
                                       : committedScale;
    setScale (s, persistRequested);
    // The surface's own size may stay the same while the content's changed, so the transform is
    // recomputed here directly.
    resized();
}

//==============================================================================
int Surface::detectCurrentScale() const
{
    auto* wrapper = getParentComponent();

    if (wrapper == nullptr || content == nullptr)
        return 0;

    auto* host = wrapper->getParentComponent();

    if (host == nullptr || getPeer() == nullptr)
        return 0;

    // The wrapper as its parent shows it: through the host's transform, cut at the parent's
    // edges, measured back in the wrapper's coordinates. Whatever else the parent holds (the
    // Standalone's notice bar above the editor) takes no part.
    const auto shown = wrapper->getBoundsInParent().getIntersection (host->getLocalBounds());
    const auto measured = wrapper->getLocalArea (host, shown);
    const auto cw = content->getWidth();
    const auto ch = content->getHeight();

    for (const auto p : scaleSteps)
    {
        // This integer division must match requestSize: 801 px at 75 percent is 600 in both. The
        // wrapper's size is compared exactly, while the measured part may be 1 px off from
        // rounding through the host's transform.
        const auto ew = cw * p / 100;
        const auto eh = ch * p / 100;

        if (std::abs (measured.getWidth() - ew) <= 1 && std::abs (measured.getHeight() - eh) <= 1
            && wrapper->getWidth() == ew && wrapper->getHeight() == eh)
            return p;
    }

    return 0;
}

bool Surface::fitsOnScreen (int percent) const
{
    // When the surface cannot be measured or has no display, every step counts as fitting, so a
    // scale is not reduced for lack of information.
    if (! isShowing() || getPeer() == nullptr || content == nullptr)
        return true;

    const auto screenBounds = getScreenBounds();

    if (screenBounds.getWidth() <= 0 || screenBounds.getHeight() <= 0)
        return true;

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenBounds);

    if (display == nullptr)
        return true;

    // r is the screen size of one surface unit, which brings in any scaling by the host. With r at
    // 1, a 1920 by 1080 user area leaves 1888 by 1008: content of 1000 by 600 fits at 150 percent,
    // but at 200 it would need 2000.
    const auto r = getWidth() > 0 ? (double) screenBounds.getWidth() / (double) getWidth() : 1.0;
    const auto availableW = (double) juce::jmax (0, display->userArea.getWidth() - 32);
    const auto availableH = (double) juce::jmax (0, display->userArea.getHeight() - 72);

    return availableW * 100.0 >= (double) percent * (double) content->getWidth() * r
        && availableH * 100.0 >= (double) percent * (double) content->getHeight() * r;
}

void Surface::setScale (int percent, bool persist)
{
    int s = 100;

    if (isScaleStep (percent))
    {
        // 75 is the floor and is taken even if it does not fit. The steps ascend, so the last one
        // accepted is the largest: asking for 200 where only 150 fits gives 150.
        s = 75;

        for (const auto step : scaleSteps)
            if (step > 75 && step <= percent && fitsOnScreen (step))
                s = step;
    }
    else
    {
        s = fitsOnScreen (100) ? 100 : 75;
    }

    // The request is recorded before the owner is called, because the callback may change sizes
    // before it returns. It replaces any earlier request and restarts both confirmation and
    // timeout.
    requestedScale = s;
    persistRequested = persist;
    confirmedOnce = false;
    requestTimeMs = nowMs32();

    requestSize (s);
}

void Surface::requestSize (int percent)
{
    if (content == nullptr || onSizeRequest == nullptr)
        return;

    onSizeRequest (content->getWidth() * percent / 100, content->getHeight() * percent / 100);
}

//==============================================================================
void Surface::timerCallback()
{
    // One timer serves both jobs: it ticks every 16 ms during a fade and every 200 ms otherwise.
    menuStep();
    scaleStep();
}

void Surface::menuStep()
{
    if (menuBoxRef == nullptr)
        return;

    // A fade on a hidden surface would not be seen, so the menu is torn down at once.
    if (getMenuBox() != nullptr && ! isShowing())
    {
        destroyMenu();
        startTimer (idleIntervalMs);
    }

    if (auto* box = getMenuBox(); box != nullptr && (menuState == 1 || menuState == 3))
    {
        // Fades start from the alpha the box had: closing at 0.4 gives 0.2 after 125 ms. A
        // finished fade ends in state 2 when opening and in a destroyed menu when closing.
        const auto t = juce::jlimit (0.0, 1.0, (now() - fadeStartMs) / fadeLengthMs);
        box->setAlpha (fadeFrom + (fadeTo - fadeFrom) * (float) t);

        if (t >= 1.0)
        {
            if (menuState == 3)
                destroyMenu();
            else
                menuState = 2;

            startTimer (idleIntervalMs);
        }
    }

    // An open box that is no longer modal was dismissed by something other than closeMenu, so the
    // fade-out starts here.
    if (auto* box = getMenuBox(); box != nullptr && menuState == 2 && ! box->isCurrentlyModal (false))
        closeMenu();
}

void Surface::scaleStep()
{
    if (! isShowing() || getPeer() == nullptr)
        return;

    const auto c = detectCurrentScale();

    if (requestedScale != 0)
    {
        if (c == requestedScale)
        {
            // The size must match on two ticks in a row before it is committed; a mismatch in
            // between resets the count.
            if (! confirmedOnce)
            {
                confirmedOnce = true;
                return;
            }

            shownScale = committedScale = c;
            requestedScale = 0;
            keepWindowOnScreen();

            if (persistRequested)
                ScalePreference (makeSettingsOptions(), settingsFile).writePercent (shownScale);

            persistRequested = false;
        }
        else
        {
            confirmedOnce = false;

            if (nowMs32() - requestTimeMs < requestTimeoutMs)
                return;

            // The host did not show the requested size: adopt what it shows.
            requestedScale = 0;
            persistRequested = false;

            if (c != 0)
                shownScale = c;

            // The owner is asked to return to the scale on show. With 100 shown and 150 refused,
            // 100 is requested after 1500 ms. This calls requestSize directly, so no new pending
            // request or timeout arises.
            if (shownScale != 0)
                requestSize (shownScale);
        }
    }
    else if (c != 0)
    {
        // With nothing pending, a size chosen by the host is followed, but committedScale and the
        // file stay as they are.
        shownScale = c;
    }

    // A window that no longer fits, for example after moving to a smaller display, is reduced
    // without saving. The flag allows one such attempt until the scale fits again; otherwise a
    // host that refuses would be asked over and over.
    if (shownScale > 75 && ! fitsOnScreen (shownScale) && ! shrunkForScreen)
    {
        shrunkForScreen = true;
        closeMenu();
        setScale (shownScale, false);
        return;
    }

    if (shownScale != 0 && fitsOnScreen (shownScale))
        shrunkForScreen = false;
}

//==============================================================================
void Surface::toggleMenu()
{
    // State 3 is not caught here, so a click during the fade-out can open the menu again.
    if (menuState == 1 || menuState == 2)
    {
        closeMenu();
        return;
    }

    if (requestedScale != 0)
        return;

    if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && modal != getMenuBox())
        return;

    showMenu();
}

void Surface::showMenu()
{
    if (content == nullptr)
        return;

    std::vector<int> offered;

    for (const auto step : scaleSteps)
        if (fitsOnScreen (step))
            offered.push_back (step);

    // The list is never empty. If even 75 does not fit, its row is shown but disabled below.
    if (offered.empty())
        offered.push_back (75);

    // A box that is still fading out is reused when it would offer the same steps in the same
    // order.
    auto reusable = getMenuBox() != nullptr && menu != nullptr && menu->rows.size() == offered.size();

    for (size_t i = 0; reusable && i < offered.size(); ++i)
        reusable = menu->rows[i]->getName() == stepText (offered[i]);

    if (! reusable)
    {
        destroyMenu();

        const auto n = (int) offered.size();
        menu = std::make_unique<Menu>();
        menu->setBounds (0, 0, Menu::width, Menu::rowHeight * n + 2 * Menu::padding);

        for (int i = 0; i < n; ++i)
        {
            const auto step = offered[(size_t) i];
            auto row = std::make_unique<Row> (stepText (step), clock);
            row->ticked = (shownScale == step);
            row->isFirst = (i == 0);
            row->isLast = (i == n - 1);
            row->font = menuFont;
            row->hover = 0.0f;
            row->setEnabled (fitsOnScreen (step));
            row->setBounds (0, Menu::rowHeight * i + Menu::padding, Menu::width, Menu::rowHeight);
            // The callback holds a safe pointer, so a click that arrives after the surface is gone
            // does nothing.
            row->onClick = [safeThis = juce::Component::SafePointer<Surface> (this), step]
            {
                if (safeThis != nullptr)
                    safeThis->pickScale (step);
            };
            menu->addAndMakeVisible (*row);
            menu->rows.push_back (std::move (row));
        }

        menuBox = std::make_unique<MenuBox> (*menu, resizeButton.getBounds(), content.get(), *this);
        menuBoxRef = menuBox.get();
        // The height is read before MenuLook sets its zero border; placeMenuBox relies on this
        // first value.
        menuBoxHeight = menuBox->getHeight();
        menuBox->setLookAndFeel (&menuLook);
        menuBox->setArrowSize (0.0f);
        menuBox->addComponentListener (this);
        placeMenuBox();
        menuBox->setAlpha (0.0f);
    }

    for (size_t i = 0; i < menu->rows.size(); ++i)
    {
        auto& row = *menu->rows[i];
        const auto step = offered[i];
        row.ticked = (shownScale == step);
        row.repaint();
        row.setEnabled (fitsOnScreen (step));
    }

    auto* box = getMenuBox();
    // closeMenu switched clicks off and may have ended the modal state already, so a reused box
    // needs both restored.
    box->setInterceptsMouseClicks (true, true);
    box->setVisible (true);

    if (! box->isCurrentlyModal (false))
        box->enterModalState (true);

    menuState = 1;
    resizeButton.menuOpen = true;
    refreshResizeButton();

    fadeFrom = box->getAlpha();
    fadeTo = 1.0f;
    fadeStartMs = now();
    startTimer (fadeIntervalMs);
}

void Surface::closeMenu()
{
    auto* box = getMenuBox();

    if (box == nullptr || menuState == 0 || menuState == 3)
        return;

    menuState = 3;
    box->setInterceptsMouseClicks (false, false);
    resizeButton.menuOpen = false;
    refreshResizeButton();

    fadeFrom = box->getAlpha();
    fadeTo = 0.0f;
    fadeStartMs = now();
    startTimer (fadeIntervalMs);

    // The modal state ends later, from the message queue. If the menu was reopened by then,
    // menuState is no longer 3 and the box stays modal.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<Surface> (this)]
    {
        if (safeThis == nullptr || safeThis->menuState != 3)
            return;

        if (auto* stillOpen = safeThis->getMenuBox())
            stillOpen->exitModalState (0);
    });
}

void Surface::destroyMenu()
{
    if (auto* box = getMenuBox())
    {
        // Listening stops first, so that hiding the box does not call back into placeMenuBox. The
        // box is then deleted before the menu it was built on.
        box->removeComponentListener (this);
        box->setLookAndFeel (nullptr);
        box->exitModalState (0);
        box->setVisible (false);
    }

    menuBoxRef = nullptr;
    menuBox.reset();
    menu.reset();
    menuState = 0;
    resizeButton.menuOpen = false;
    refreshResizeButton();
}

void Surface::pickScale (int percent)
{
    // Once the menu is closing, further clicks on its rows are ignored, so one opening yields at
    // most one pick.
    if (menuState != 1 && menuState != 2)
        return;

    const juce::Component::SafePointer<Surface> safeThis (this);
    closeMenu();

    // The fit is checked again because the window may have moved to another display since the rows
    // were built.
    if (safeThis != nullptr && fitsOnScreen (percent))
        setScale (percent, true);
}

void Surface::placeMenuBox()
{
    auto* box = getMenuBox();

    if (box == nullptr || content == nullptr)
        return;

    // Without a border the box would shrink to the menu when its look changes; it keeps
    // its first height, so the menu's bottom edge stays well above the resize button.
    const juce::Rectangle<int> target (resizeButton.getX() - 84,
                                       content->getHeight() - menuBoxHeight - 8,
                                       Menu::width,
                                       menuBoxHeight);

    // setBounds reports back through componentMovedOrResized, which calls this method again; the
    // comparison ends that loop.
    if (box->getBounds() != target)
        box->setBounds (target);
}

void Surface::keepWindowOnScreen()
{
    auto* window = getTopLevelComponent();

    if (! keepsWindowOnScreen || window == nullptr || ! window->isOnDesktop())
        return;

    const auto bounds = window->getBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);

    if (display == nullptr)
        return;

    const auto area = display->userArea;
    // The inner jmax keeps the upper limit from falling below the lower one. In an area from 0 to
    // 1920, a 1500 px window at 600 moves to 420, while a 2000 px window is aligned at 0.
    const auto x = juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - bounds.getWidth()), bounds.getX());
    const auto y = juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - bounds.getHeight()), bounds.getY());

    if (x == bounds.getX() && y == bounds.getY())
        return;

    // Parts that were off the screen were never drawn: draw the moved window whole.
    window->setTopLeftPosition (x, y);
    window->repaint();
}

void Surface::refreshResizeButton()
{
    // updateHover does not repaint and returns early when the target is unchanged, so the repaint
    // is requested separately.
    resizeButton.updateHover();
    resizeButton.repaint();
}
} // namespace zavRescale
