/*
 * Keeps one process-wide map from the address of a picture's data to its decoded image. The
 * constructor starts a thread only when the map has no entry for the address; the thread decodes
 * and stores, and get() joins it before looking the image up. The map's lock guards access from
 * both threads.
 */
#include "ui/foundation/EmbeddedPictureDecode.h"

#include <map>
#include <mutex>

namespace nalvex::ui
{
namespace
{
struct DecodedPictures
{
    std::mutex lock;
    std::map<const void*, juce::Image> pictures;
};

DecodedPictures& decodedPictures()
{
    // Never destroyed: the pictures stay valid for every editor until the process ends.
    static auto* decoded = new DecodedPictures();
    return *decoded;
}

bool isDecoded (const void* data)
{
    auto& decoded = decodedPictures();
    const std::scoped_lock scope (decoded.lock);
    return decoded.pictures.count (data) > 0;
}
} // namespace

EmbeddedPictureDecode::EmbeddedPictureDecode (const void* dataToDecode, int sizeOfData)
    : data (dataToDecode),
      size (sizeOfData)
{
    if (isDecoded (data))
        return;

    worker = std::thread ([pictureData = data, pictureSize = size]
    {
        // Decoded before the lock is taken, so lookups of other pictures do not wait for it.
        auto picture = juce::ImageFileFormat::loadFrom (pictureData, (size_t) juce::jmax (0, pictureSize));
        auto& decoded = decodedPictures();
        const std::scoped_lock scope (decoded.lock);
        // An entry already there is kept. A failed decode is stored too, as an invalid image, and
        // so is not tried again.
        decoded.pictures.emplace (pictureData, std::move (picture));
    });
}

EmbeddedPictureDecode::~EmbeddedPictureDecode()
{
    // Destroying a std::thread that is still joinable would terminate the process.
    if (worker.joinable())
        worker.join();
}

juce::Image EmbeddedPictureDecode::get()
{
    if (worker.joinable())
        worker.join();

    auto& decoded = decodedPictures();
    const std::scoped_lock scope (decoded.lock);
    const auto found = decoded.pictures.find (data);
    return found != decoded.pictures.end() ? found->second : juce::Image();
}
}
