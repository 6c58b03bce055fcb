/*
 * Finds, reads and replaces small preference files. The switch functions are thin layers over
 * readRegularFile and replaceContent, so on/off files get the same type check, size limit and
 * replacement through a temporary file. Failures are reported only through the return value.
 */
#include "ui/foundation/PreferenceFile.h"

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace nalvex::ui::PreferenceFile
{
juce::File locationFor (const juce::PropertiesFile::Options& options)
{
   #if JUCE_LINUX || JUCE_BSD
    if (! options.commonToAllUsers && options.folderName.isNotEmpty())
    {
        // The same name as the framework gives, in the user's configuration folder.
        const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                .getChildFile (options.folderName);

        // withFileExtension replaces what follows the last dot of the name, while the other branch
        // appends: "My.App" becomes "My.settings" with ".settings", but "My.App.settings" with
        // "settings".
        return options.filenameSuffix.startsWithChar ('.')
                   ? folder.getChildFile (options.applicationName).withFileExtension (options.filenameSuffix)
                   : folder.getChildFile (options.applicationName + "." + options.filenameSuffix);
    }
   #endif

    return options.getDefaultFile();
}

bool readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();

    if (file == juce::File())
        return false;

   #if JUCE_WINDOWS
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    // Asks for one byte more than allowed, so a file that grew after the size check is still
    // noticed.
    in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);
    return bytes.getSize() <= maxBytes;
   #else
    // O_NONBLOCK: opening a FIFO with no writer, or a device, must not wait.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return false;

    // Checked on the open descriptor rather than the path, so the file tested is the one read even
    // if the path is replaced meanwhile.
    struct stat info {};
    auto ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (juce::uint64) info.st_size <= (juce::uint64) maxBytes;

    if (ok)
    {
        bytes.setSize (maxBytes + 1);
        size_t total = 0;

        // read may return less than asked, so this goes on until the end of the file or one byte
        // past the limit. With maxBytes 2, a two-byte file ends with total 2, and a third byte
        // makes the call fail.
        while (total <= maxBytes)
        {
            const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + total, maxBytes + 1 - total);

            if (got == 0)
                break;

            if (got < 0)
            {
                ok = false;
                break;
            }

            total += (size_t) got;
        }

        ok = ok && total <= maxBytes;
        bytes.setSize (ok ? total : 0);
    }

    ::close (fd);
    return ok;
   #endif
}

bool replaceContent (const juce::File& file, const void* data, size_t size)
{
    if (file == juce::File() || file.isDirectory())
        return false;

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() && folder.createDirectory().failed())
        return false;

    const juce::TemporaryFile temporary (file);

    {
        // The enclosing block closes the stream before the temporary file is moved over the
        // target.
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk() || ! out.write (data, size))
            return false;

        out.flush();

        // Buffered bytes may fail to be written only at the flush, so the status is read after it.
        // On failure the old file is still untouched.
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

int readSwitch (const juce::File& file)
{
    juce::MemoryBlock bytes;

    // A longer file fails the read and a shorter one the size test, so both bytes exist when they
    // are indexed.
    if (! readRegularFile (file, 2, bytes) || bytes.getSize() != 2 || bytes[1] != '\n')
        return -1;

    return bytes[0] == '1' ? 1 : bytes[0] == '0' ? 0 : -1;
}

bool writeSwitch (const juce::File& file, bool on)
{
    return replaceContent (file, on ? "1\n" : "0\n", 2);
}
}
