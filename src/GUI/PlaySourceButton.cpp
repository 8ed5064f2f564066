/*
 * Drives one preview transport from mouse presses and shows its state. A press only sets Starting
 * or Stopping and asks the transport; its change message arrives later, settles the state to
 * Playing or Stopped and repaints. The transport is registered with the shared PreviewSources, if
 * there is one, from construction to destruction. It reads through a raw pointer to readerSource,
 * which must therefore stay alive while the transport uses it.
 */
#include "GUI/PlaySourceButton.h"

#include "GUI/Resources.h"
#include "Sampler/AudioFileCheck.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::GUI
{

PlaySourceButton::PlaySourceButton (PreviewSources* previewSources, juce::Colour iconColourToUse)
    : juce::Button ({}),
      previews (previewSources),
      iconColour (iconColourToUse),
      playIcon (createDrawable (getIconData (Icon::Play))),
      transport (std::make_shared<juce::AudioTransportSource>())
{
    formatManager.registerBasicFormats();
    transport->addChangeListener (this);
    transport->setGain (0.5f);
    if (previews != nullptr)
        previews->addSource (transport);
    if (playIcon != nullptr)
        playIcon->replaceColour (juce::Colour (0xffffffff), iconColour);
    setColour (juce::Colour (0xff222222));
}

PlaySourceButton::~PlaySourceButton()
{
    if (previews != nullptr)
        previews->removeSource (transport);
    transport->removeChangeListener (this);
    // The transport is shared and may outlive this button, so it is detached from the reader
    // before readerSource is freed.
    transport->setSource (nullptr);
    transport->releaseResources();
    // The transport goes before the reader it plays.
    transport.reset();
    readerSource.reset();
}

void PlaySourceButton::setSource (const juce::File& file)
{
    // Previews come in packs from anyone: opened through the same checks as
    // the sampler's files, so no header steers the framework's readers.
    auto checked = Sampler::Data::openCheckedAudioReader (formatManager, file);
    if (checked.reader == nullptr)
    {
        ZeLib::log ("Couldn't open preview {} : {}", file.getFullPathName().toStdString(),
                    checked.verdict == Sampler::Data::AudioFileVerdict::refused ? checked.reason.toStdString()
                                                                                 : std::string ("no format reads it"));
        return;
    }
    auto reader = std::move (checked.reader);
    const auto sampleRate = reader->sampleRate;
    // The true makes the new source own the reader that release() hands over.
    auto newSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    // The transport moves to the new source before the assignment below frees the old one. The
    // file's sample rate lets it resample to the device's.
    transport->setSource (newSource.get(), 0, nullptr, sampleRate);
    readerSource = std::move (newSource);
}

void PlaySourceButton::setColour (juce::Colour c)
{
    colour = c;
    overColour = c.darker (0.15f);
    downColour = overColour.darker (0.15f);
    repaint();
}

void PlaySourceButton::mouseDown (const juce::MouseEvent&)
{
    if (state == TransportState::Starting || state == TransportState::Playing)
    {
        state = TransportState::Stopping;
        transport->stop();
        return;
    }
    state = TransportState::Starting;
    // This button's transport is registered with the same player, so stopping all sources after
    // the start would silence it too.
    if (previews != nullptr)
        previews->stopAllSources();
    transport->start();
}

void PlaySourceButton::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != transport.get())
        return;
    if (transport->isPlaying())
        state = TransportState::Playing;
    else if (state != TransportState::Stopped)
    {
        // Reached after a stop and at the end of the file alike; the rewind makes the next press
        // play from the beginning.
        state = TransportState::Stopped;
        if (readerSource != nullptr)
            transport->setPosition (0.0);
    }
    repaint();
}

void PlaySourceButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour (down ? downColour : over ? overColour : colour);
    g.fillEllipse (0.0f, 0.0f, (float) w, (float) h);

    if (state == TransportState::Playing)
    {
        // Both insets come from the width: at 50 wide the stop square starts at 17 and is 16 wide.
        // With a height below 34 the square's height would be negative, so it is held at 0.
        const auto inset = static_cast<int> (w * 0.35);
        g.setColour (iconColour);
        g.fillRect (inset, inset, std::max (0, w - 2 * inset), std::max (0, h - 2 * inset));
        return;
    }
    if (playIcon == nullptr)
        return;
    const auto inset = static_cast<int> (w * 0.25);
    const juce::Rectangle<float> area ((float) inset, (float) inset, (float) std::max (0, w - 2 * inset),
                                       (float) std::max (0, h - 2 * inset));
    playIcon->drawWithin (g, area, juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop, 1.0f);
}

} // namespace Zelo::Vemo::GUI
