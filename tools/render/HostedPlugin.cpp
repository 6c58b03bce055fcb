/*
 * Turns a path or URI into a running VST3 or LV2 instance and passes audio, state and parameter
 * calls on to it. A load first finds a juce::PluginDescription, then has the format manager create
 * the instance; prepare must succeed before process. For an LV2 bundle, a small Turtle scanner
 * reads the plug-in's URI from the manifest, and a temporary folder of links shows the bundle to
 * the format without installing it. That folder and the list of linked bundles live as long as the
 * host object, so a bundle loaded twice is linked once. Calls made without an instance return a
 * failure or a neutral value.
 */
#include "tools/render/HostedPlugin.h"

#include <filesystem>
#include <map>

namespace
{
    // Both names are written out in full, without angle brackets, because ManifestScanner::resolve
    // returns IRIs in that form and they are compared as plain strings.
    constexpr const char* lv2Plugin = "http://lv2plug.in/ns/lv2core#Plugin";
    constexpr const char* rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

    /** Manifests are small; anything bigger is not one. */
    constexpr juce::int64 maxManifestBytes = 4 * 1024 * 1024;

    // Follows symbolic links, so two routes to the same bundle give equal strings. If the path
    // cannot be resolved, the full path is used as it stands.
    juce::String canonicalPath (const juce::File& file)
    {
        std::error_code error;
        const auto path = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
        return error ? file.getFullPathName() : juce::String (path.string());
    }

    juce::Result noHostFor (const juce::String& formatName)
    {
        return juce::Result::fail ("this host was made without the " + formatName + " format");
    }

    // A folder qualifies by its name or by its contents. A build folder without the .lv2 ending
    // passes if it holds a manifest, and an .lv2 folder without one passes too, so that the later
    // error can name the manifest it looked for.
    bool isLv2Bundle (const juce::File& file)
    {
        return file.isDirectory()
            && (file.getFileExtension().equalsIgnoreCase (".lv2") || file.getChildFile ("manifest.ttl").existsAsFile());
    }

    // Tests only for a URI scheme at the start; the rest of the text is not checked. A scheme is a
    // letter followed by letters, digits, '+', '-' or '.'.
    bool looksLikeUri (const juce::String& text)
    {
        const auto colon = text.indexOfChar (':');

        // This covers both a missing colon (-1) and a one-letter scheme, so a drive path such as
        // "C:/x" is not taken for a URI. "urn:a:b" has its first colon at 3 and goes on with the
        // scheme "urn".
        if (colon < 2)
            return false;

        const auto scheme = text.substring (0, colon);
        return juce::CharacterFunctions::isLetter (scheme[0])
            && scheme.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    }

    /** Just enough Turtle to find "<subject> a lv2:Plugin" in a manifest: IRIs, prefixed
        names, prefix and base declarations, strings, comments and the . ; , separators.
        Triples inside [ ] and ( ) are skipped. */
    class ManifestScanner
    {
    public:
        // The base completes relative IRIs until the text declares another one.
        ManifestScanner (const juce::String& textToScan, const juce::String& baseUri)
            : text (textToScan), base (baseUri)
        {
        }

        // Collects tokens up to each top-level '.' and hands them over as one statement. The read
        // position is not reset, so a scanner gives its result once; a second call finds nothing.
        juce::StringArray findPlugins()
        {
            juce::StringArray plugins;
            juce::StringArray statement;

            // An empty token means the end of the text, so next must return at least one character
            // for everything else. That is why a string literal comes back as a lone quote even
            // when it is empty.
            for (auto token = next(); token.isNotEmpty(); token = next())
            {
                if (token == "[" || token == "(")
                {
                    ++depth;
                    // The placeholder keeps the position of the skipped subject or object, so that
                    // the tokens after it are still read in the right role. It resolves to an
                    // empty string and so never counts as a plug-in.
                    statement.add ("_:nested");
                    continue;
                }

                if (token == "]" || token == ")")
                {
                    // A stray closing bracket must not push the depth below zero, or the next "["
                    // would only bring it back to 0 and its contents would be read as top-level
                    // tokens.
                    depth = juce::jmax (0, depth - 1);
                    continue;
                }

                // This comes before the test for '.', so separators inside brackets neither end
                // nor split the outer statement.
                if (depth > 0)
                    continue;

                if (token == ".")
                {
                    // A statement is judged when its '.' arrives, in text order, so a prefix has
                    // to be declared before the statements that use it.
                    handleStatement (statement, plugins);
                    statement.clear();
                    continue;
                }

                statement.add (token);
            }

            return plugins;
        }

    private:
        // The first token is a declaration keyword or the subject. After a subject come a
        // predicate and its objects, where ';' starts a new predicate and ',' adds an object to
        // the same one.
        void handleStatement (const juce::StringArray& tokens, juce::StringArray& plugins)
        {
            if (tokens.isEmpty())
                return;

            const auto keyword = tokens[0].toLowerCase();

            if ((keyword == "@prefix" || keyword == "prefix") && tokens.size() >= 3)
            {
                // The key is stored without its colon: "lv2:" becomes "lv2", and a bare ":"
                // becomes the empty prefix that names such as ":gain" look up. A later declaration
                // of the same prefix replaces the earlier one.
                prefixes[tokens[1].upToLastOccurrenceOf (":", false, false)] = resolve (tokens[2]);
                return;
            }

            if ((keyword == "@base" || keyword == "base") && tokens.size() >= 2)
            {
                // The new base is resolved against the old one, so a relative base declaration
                // builds on the bundle's own URI.
                base = resolve (tokens[1]);
                return;
            }

            // A blank node, a nested placeholder or an undeclared prefix gives an empty subject,
            // which the test further down refuses.
            const auto subject = resolve (tokens[0]);
            auto expectPredicate = true;
            juce::String predicate;

            // For "<gain> a lv2:Plugin, doap:Project ; lv2:binary <gain.so>", the first predicate
            // is the type and both names after it are tested as its objects. The ';' then makes
            // lv2:binary the predicate, so <gain.so> is not tested against the plug-in class.
            for (int i = 1; i < tokens.size(); ++i)
            {
                const auto& token = tokens[i];

                if (token == ";")
                {
                    expectPredicate = true;
                    continue;
                }

                if (token == ",")
                    continue;

                if (expectPredicate)
                {
                    // "a" is Turtle's short form of rdf:type, and both spellings end up as the
                    // same string.
                    predicate = token == "a" ? juce::String (rdfType) : resolve (token);
                    expectPredicate = false;
                    continue;
                }

                // A plug-in declared twice is listed once, so the size of the result is the number
                // of different plug-ins, which findLv2BundleDescription depends on.
                if (predicate == rdfType && resolve (token) == lv2Plugin && subject.isNotEmpty())
                    plugins.addIfNotAlreadyThere (subject);
            }
        }

        // Gives the full IRI without brackets, or an empty string for whatever does not name a
        // resource: literals, blank nodes, plain words and unknown prefixes.
        juce::String resolve (const juce::String& token) const
        {
            if (token.startsWithChar ('<') && token.endsWithChar ('>'))
            {
                const auto iri = token.substring (1, token.length() - 1);
                // The base and the relative part are simply joined, so the base has to end in a
                // separator; findLv2PluginUris adds the slash for that reason.
                return looksLikeUri (iri) ? iri : base + iri;
            }

            if (token.startsWithChar ('"') || token.startsWith ("_:"))
                return {};

            // The first colon ends the prefix, and later ones belong to the local name: "ex:a:b"
            // is looked up as "ex" and completed with "a:b".
            const auto colon = token.indexOfChar (':');

            if (colon < 0)
                return {};

            const auto found = prefixes.find (token.substring (0, colon));
            return found != prefixes.end() ? found->second + token.substring (colon + 1) : juce::String();
        }

        // Returns the next token and leaves pos just behind it. White space and comments can
        // alternate any number of times, so both are skipped in a loop until something else
        // appears.
        juce::String next()
        {
            for (;;)
            {
                while (pos < text.length() && juce::CharacterFunctions::isWhitespace (text[pos]))
                    ++pos;

                if (pos >= text.length())
                    return {};

                if (text[pos] != '#')
                    break;

                // The line break itself is left for the white space loop on the next round.
                while (pos < text.length() && text[pos] != '\n')
                    ++pos;
            }

            const auto start = pos;
            const auto c = text[pos];

            if (c == '<')
            {
                // The whole IRI is taken in one step, so a '#', ';' or '.' inside it is not read
                // as a comment or separator. An IRI that is never closed takes the rest of the
                // text and thereby ends the scan.
                pos = text.indexOfChar (pos, '>');
                pos = pos < 0 ? text.length() : pos + 1;
                return text.substring (start, pos);
            }

            if (c == '"' || c == '\'')
            {
                skipString (c);
                // The content of a literal does not matter for finding plug-ins; one quote stands
                // for it and resolves to nothing.
                return "\"";
            }

            // The '.' is missing from this list because it may also be part of a name; the loop
            // below decides that from the character after it.
            if (juce::String ("[]();,").containsChar (c))
            {
                ++pos;
                return juce::String::charToString (c);
            }

            // Reads a keyword or a prefixed name. A language tag or datatype behind a string also
            // comes out here as a token of its own, such as "@en", and resolves to an empty
            // string.
            while (pos < text.length())
            {
                const auto d = text[pos];

                if (juce::CharacterFunctions::isWhitespace (d) || juce::String ("<\"'[]();,#").containsChar (d))
                    break;

                // A '.' ends a statement unless a name character follows it.
                if (d == '.' && (pos + 1 >= text.length() || ! isNameChar (text[pos + 1])))
                    break;

                ++pos;
            }

            // A separating '.' stops the loop before it has moved. Taking that one character
            // returns it as a token and guarantees that each call makes progress.
            if (pos == start)
                ++pos;

            return text.substring (start, pos);
        }

        // Decides whether a '.' continues a name: in "ex:v1.2" the '2' does, while in "ex:v1 ." or
        // at the end of a line nothing does.
        static bool isNameChar (juce::juce_wchar c)
        {
            return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '%';
        }

        // Expects pos on the opening quote and leaves it behind the closing one. Turtle allows
        // either quote character, single or tripled, and only the same kind closes the string.
        void skipString (juce::juce_wchar quote)
        {
            const juce::String triple = juce::String::charToString (quote).repeatedString (juce::String::charToString (quote), 3);

            // The tripled form is tested first, since its first two quotes would otherwise read as
            // an empty string. Such a string may span lines and hold single quotes, so the search
            // is for the full triple.
            if (text.substring (pos, pos + 3) == triple)
            {
                const auto end = text.indexOf (pos + 3, triple);
                pos = end < 0 ? text.length() : end + 3;
                return;
            }

            // A short string also stops at a line break, so a quote that is never closed costs the
            // rest of its line and not the rest of the manifest.
            for (++pos; pos < text.length(); ++pos)
            {
                // A backslash hides the character after it, so an escaped quote does not end the
                // string.
                if (text[pos] == '\\')
                    ++pos;
                else if (text[pos] == quote || text[pos] == '\n')
                    break;
            }

            // Steps over the closing quote or line break. In an unclosed last string this can put
            // pos beyond the end, which next allows for by testing with >=.
            ++pos;
        }

        juce::String text;
        juce::String base;
        std::map<juce::String, juce::String> prefixes;
        int pos = 0;
        // How many brackets are open; tokens count only while it is 0.
        int depth = 0;
    };
}

//==============================================================================
HostedPlugin::HostedPlugin (const juce::String& onlyFormat)
{
    // The LV2 format writes and reads a world of files when it starts: only when wanted.
    if (onlyFormat.isEmpty() || onlyFormat == juce::VST3PluginFormat::getFormatName())
        formatManager.addFormat (new juce::VST3PluginFormat());

    if (onlyFormat.isEmpty() || onlyFormat == juce::LV2PluginFormat::getFormatName())
        formatManager.addFormat (new juce::LV2PluginFormat());
}

// The plug-in is released while it still exists, and the instance goes before the links through
// which its bundle may have been loaded.
HostedPlugin::~HostedPlugin()
{
    release();
    instance.reset();
    removeLv2SearchFolder();
}

// Undoes what findLv2BundleDescription built: numbered sub-folders that each hold a link. Nothing
// is deleted recursively, so anything that is not a link stays, and a folder that still holds
// something is not removed.
void HostedPlugin::removeLv2SearchFolder()
{
    if (lv2SearchFolder == nullptr)
        return;

    // The folders only hold links: unlink them, never reach into the real bundles.
    const auto folder = lv2SearchFolder->getFile();

    for (const auto& sub : folder.findChildFiles (juce::File::findDirectories, false))
    {
        for (const auto& link : sub.findChildFiles (juce::File::findFilesAndDirectories, false))
            if (link.isSymbolicLink())
                link.deleteFile();

        sub.deleteFile();
    }

    folder.deleteFile();
    lv2SearchFolder.reset();
}

// Names must match exactly. The format manager owns the returned pointer; nullptr means that the
// constructor was told to leave this format out.
juce::AudioPluginFormat* HostedPlugin::findFormat (const juce::String& name) const
{
    for (auto* format : formatManager.getFormats())
        if (format->getName() == name)
            return format;

    return nullptr;
}

// A missing or oversized manifest gives the same empty list as one that declares no plug-in. The
// size is checked before the file is read into memory.
juce::StringArray HostedPlugin::findLv2PluginUris (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");

    if (! manifest.existsAsFile() || manifest.getSize() > maxManifestBytes)
        return {};

    // With the slash, a relative IRI such as <gain> becomes a name inside the bundle folder
    // instead of running on from the folder's own name.
    const auto baseUri = juce::URL (bundle).toString (false) + "/";
    return ManifestScanner (manifest.loadFileAsString(), baseUri).findPlugins();
}

// Gets a description for exactly this bundle. The URI alone would not do, because another
// installed copy may carry the same one, so the bundle is either confirmed as the copy the format
// uses or shown to it through a private link.
juce::Result HostedPlugin::findLv2BundleDescription (const juce::File& bundle, juce::PluginDescription& result)
{
    auto* format = findFormat (juce::LV2PluginFormat::getFormatName());

    if (format == nullptr)
        return noHostFor (juce::LV2PluginFormat::getFormatName());

    const auto uris = findLv2PluginUris (bundle);

    if (uris.isEmpty())
        return juce::Result::fail ("no LV2 plug-in declared in " + bundle.getChildFile ("manifest.ttl").getFullPathName());

    // A path cannot say which of several plug-ins is meant, so the caller has to choose by URI;
    // the message offers the first as an example.
    if (uris.size() > 1)
        return juce::Result::fail (bundle.getFileName() + " holds " + juce::String (uris.size())
                                   + " plug-ins; load one by its URI, such as " + uris[0]);

    const auto uri = uris[0];
    const auto bundlePath = canonicalPath (bundle);

    juce::OwnedArray<juce::PluginDescription> found;
    // The format is asked first, since it already knows the URI if the bundle is installed or if
    // this object has linked it before.
    format->findAllTypesForFile (found, uri);

    if (! found.isEmpty())
    {
        // The list holds canonical paths, so a bundle given by another route or through a link is
        // still recognised and is not linked again.
        if (linkedLv2Bundles.contains (bundlePath))
        {
            result = *found.getFirst();
            return juce::Result::ok();
        }

        // Already on the LV2 path: LV2 hosts use the first bundle found for a URI,
        // so make sure it is this one and not another installed copy.
        const auto searchPath = format->getDefaultLocationsToSearch();

        // Folders are walked in search path order and the first bundle that declares the URI
        // decides. If that is this bundle, perhaps seen through a link, the description is good;
        // if it is another copy, the load fails instead of rendering with the wrong build.
        for (int i = 0; i < searchPath.getNumPaths(); ++i)
        {
            for (const auto& other : searchPath[i].findChildFiles (juce::File::findDirectories, false))
            {
                if (! findLv2PluginUris (other).contains (uri))
                    continue;

                if (canonicalPath (other) != bundlePath)
                    return juce::Result::fail (uri + " is also installed in " + other.getFullPathName()
                                               + ", which hosts load first; remove that copy or load it by URI");

                result = *found.getFirst();
                return juce::Result::ok();
            }
        }

        // Reached when the format knows the URI but no bundle directly inside the search path
        // declares it, for example after an earlier load linked a different copy with the same
        // URI.
        return juce::Result::fail (uri + " is already installed elsewhere on the LV2 path; load it by URI");
    }

    // Show LV2 just this bundle: a private folder that holds links to the bundles given.
    if (lv2SearchFolder == nullptr)
    {
        // TemporaryFile only chooses an unused name; the folder is created in the next step.
        lv2SearchFolder = std::make_unique<juce::TemporaryFile> (juce::String(), juce::TemporaryFile::useHiddenFile);

        if (! lv2SearchFolder->getFile().createDirectory())
            return juce::Result::fail ("cannot create a temporary folder in "
                                       + lv2SearchFolder->getFile().getParentDirectory().getFullPathName());
    }

    // One sub-folder per bundle, so that loading it does not reload the others.
    const auto folder = lv2SearchFolder->getFile().getChildFile (juce::String (linkedLv2Bundles.size()));
    // The link ends in .lv2 whatever the real folder is called, so a build folder "gain" that
    // passed isLv2Bundle by its manifest appears as "gain.lv2".
    const auto link = folder.getChildFile (bundle.getFileNameWithoutExtension() + ".lv2");

    if (! folder.createDirectory() || ! juce::File (bundlePath).createSymbolicLink (link, false))
        return juce::Result::fail ("cannot create a link in " + folder.getFullPathName());

    // Added before the scan, because the list's size names the next sub-folder. Even if this
    // bundle cannot be read, the next attempt gets a fresh folder and does not collide with this
    // link.
    linkedLv2Bundles.add (bundlePath);
    format->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false);
    format->findAllTypesForFile (found, uri);

    // The manifest named the URI, but the format must also be able to read the rest of the bundle.
    if (found.isEmpty())
        return juce::Result::fail ("cannot read the LV2 bundle " + bundle.getFullPathName());

    result = *found.getFirst();
    return juce::Result::ok();
}

// An existing file or folder wins over a URI, so the text is first tried as a path. Each branch
// fills the result only on success.
juce::Result HostedPlugin::findDescription (const juce::String& pathOrUri, juce::PluginDescription& result)
{
    // An absolute path is taken as it is; a relative one starts from the working directory.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (pathOrUri);

    if (file.exists())
    {
        if (isLv2Bundle (file))
            return findLv2BundleDescription (file, result);

        if (file.getFileExtension().equalsIgnoreCase (".vst3"))
        {
            auto* format = findFormat (juce::VST3PluginFormat::getFormatName());

            if (format == nullptr)
                return noHostFor (juce::VST3PluginFormat::getFormatName());

            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, file.getFullPathName());

            if (found.isEmpty())
                return juce::Result::fail ("no VST3 plug-in could be loaded from " + file.getFullPathName());

            // A .vst3 may hold several plug-ins; the first one reported is used. It is copied
            // because the array deletes its entries on return.
            result = *found.getFirst();
            return juce::Result::ok();
        }

        return juce::Result::fail (file.getFullPathName() + " is neither a .vst3 nor an .lv2 bundle");
    }

    // A "file:" URI is kept out of this branch and ends in the error for a missing file, since
    // installed LV2 plug-ins are looked up here by their own URI.
    if (looksLikeUri (pathOrUri) && ! pathOrUri.startsWithIgnoreCase ("file:"))
    {
        auto* format = findFormat (juce::LV2PluginFormat::getFormatName());

        if (format == nullptr)
            return noHostFor (juce::LV2PluginFormat::getFormatName());

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, pathOrUri);

        if (found.isEmpty())
            return juce::Result::fail ("no LV2 plug-in with the URI " + pathOrUri + " is installed");

        result = *found.getFirst();
        return juce::Result::ok();
    }

    return juce::Result::fail ("no such file: " + file.getFullPathName());
}

// The old plug-in is dropped before the search starts, so after a failed load nothing is loaded,
// whatever was there before.
juce::Result HostedPlugin::load (const juce::String& pathOrUri, double sampleRate, int blockSize)
{
    release();
    instance.reset();

    juce::PluginDescription found;
    const auto result = findDescription (pathOrUri.trim(), found);

    if (result.failed())
        return result;

    return load (found, sampleRate, blockSize);
}

// The argument may be the reference that getDescription returned from this same object, because
// the stored description is not touched until the new instance exists.
juce::Result HostedPlugin::load (const juce::PluginDescription& found, double sampleRate, int blockSize)
{
    release();
    instance.reset();

    if (findFormat (found.pluginFormatName) == nullptr)
        return noHostFor (found.pluginFormatName);

    juce::String error;
    instance = formatManager.createPluginInstance (found, sampleRate, blockSize, error);

    if (instance == nullptr)
        return juce::Result::fail ("cannot load " + found.fileOrIdentifier + (error.isNotEmpty() ? ": " + error : juce::String()));

    // Stored only on success. getFormatName and setState read it to tell which kind of state the
    // instance expects.
    description = found;
    return juce::Result::ok();
}

juce::Result HostedPlugin::prepare (double sampleRate, int blockSize, int numChannels)
{
    if (instance == nullptr)
        return juce::Result::fail ("no plug-in loaded");

    // Checked before anything is released, so a call with bad arguments leaves a prepared plug-in
    // prepared.
    if (numChannels < 1 || numChannels > 2 || sampleRate <= 0.0 || blockSize < 1)
        return juce::Result::fail ("unsupported channel count, rate or block size");

    // The layout may only change while the plug-in is not processing, so resources from an earlier
    // prepare are released first.
    release();

    // The first bus in and out with the channels, the others off: as mono or stereo, or as
    // discrete channels where a plug-in names its ports no other way (some LV2 plug-ins).
    const auto accepts = [this] (const juce::AudioChannelSet& set)
    {
        // Works on a copy of the current layout, so a refused set leaves nothing half changed
        // here. A plug-in without an output bus is refused, while one without inputs can pass.
        auto layout = instance->getBusesLayout();

        for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
            for (int i = 0; i < buses->size(); ++i)
                buses->getReference (i) = i == 0 ? set : juce::AudioChannelSet::disabled();

        return ! layout.outputBuses.isEmpty() && instance->setBusesLayout (layout);
    };

    // The second attempt runs only if the plug-in turned down the named layout: for 2 channels
    // stereo is tried first, then two discrete channels.
    if (! (accepts (juce::AudioChannelSet::canonicalChannelSet (numChannels))
           || accepts (juce::AudioChannelSet::discreteChannels (numChannels))))
        return juce::Result::fail (getName() + " does not accept " + juce::String (numChannels) + " channel(s) in and out");

    // The rate and block size are stored in the processor before prepareToPlay, so that code which
    // asks the processor for them there gets the new values.
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    // Reserves room ahead of time, so a few MIDI events from the plug-in need no allocation in the
    // middle of a block.
    midi.ensureSize (256);
    prepared = true;
    return juce::Result::ok();
}

// Needs a successful prepare. The buffer is both input and output, so it must have as many
// channels as the larger of the plug-in's input and output totals.
void HostedPlugin::process (juce::AudioBuffer<float>& buffer)
{
    jassert (prepared);
    // A plug-in may leave its own events in this buffer; without the clear they would come back to
    // it as input with the next block.
    midi.clear();
    instance->processBlock (buffer, midi);
}

// The flag makes repeated calls harmless, so both loads, prepare and the destructor can call this
// without asking first. Afterwards prepare is needed again before process.
void HostedPlugin::release()
{
    if (instance != nullptr && prepared)
        instance->releaseResources();

    prepared = false;
}

//==============================================================================
juce::String HostedPlugin::getName() const
{
    return instance != nullptr ? instance->getName() : juce::String();
}

// Comes from the stored description, not from the instance, and is empty until a load has
// succeeded.
juce::String HostedPlugin::getFormatName() const
{
    return description.pluginFormatName;
}

// The total over the enabled buses, so it reflects the layout that prepare chose; callers size
// their buffers by it.
int HostedPlugin::getNumInputChannels() const
{
    return instance != nullptr ? instance->getTotalNumInputChannels() : 0;
}

int HostedPlugin::getNumOutputChannels() const
{
    return instance != nullptr ? instance->getTotalNumOutputChannels() : 0;
}

int HostedPlugin::getLatencySamples() const
{
    return instance != nullptr ? instance->getLatencySamples() : 0;
}

// Without a plug-in the block stays empty, and setState refuses an empty block.
juce::MemoryBlock HostedPlugin::getState() const
{
    juce::MemoryBlock state;

    if (instance != nullptr)
        instance->getStateInformation (state);

    return state;
}

// Checks that the blob belongs to this format before the instance sees it, so that a wrong file
// becomes an error instead of a render with unchanged settings.
juce::Result HostedPlugin::setState (const juce::MemoryBlock& state)
{
    if (instance == nullptr)
        return juce::Result::fail ("no plug-in loaded");

    // The size is passed on as an int, so a larger blob could not be described to the plug-in.
    if (state.isEmpty() || state.getSize() > (size_t) std::numeric_limits<int>::max())
        return juce::Result::fail ("the state is empty or too large");

    // The format wrappers ignore a blob they cannot read, so look before handing it over.
    if (getFormatName() == juce::VST3PluginFormat::getFormatName())
    {
        // Gives null when the data is not XML in JUCE's binary wrapping, and the tag name then
        // tells a VST3 host state from other XML.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

        if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
            return juce::Result::fail ("not a VST3 plug-in state");
    }
    else if (getFormatName() == juce::LV2PluginFormat::getFormatName())
    {
        // An LV2 state is Turtle text that names its plug-in. The angle brackets make the match
        // exact: a state of a plug-in whose URI merely starts the same does not pass.
        if (! state.toString().contains ("<" + description.fileOrIdentifier + ">"))
            return juce::Result::fail ("not an LV2 state of " + description.fileOrIdentifier);
    }

    instance->setStateInformation (state.getData(), (int) state.getSize());
    return juce::Result::ok();
}

//==============================================================================
int HostedPlugin::getNumParameters() const
{
    return instance != nullptr ? instance->getParameters().size() : 0;
}

// juce::Array returns a null pointer for an index outside its range, so a bad index and a missing
// plug-in both give nullptr; the methods below build on that.
juce::AudioProcessorParameter* HostedPlugin::getParameter (int index) const
{
    return instance != nullptr ? instance->getParameters()[index] : nullptr;
}

// A parameter without an ID of its own is named by its index, so parameter 3 becomes "3". The
// result is empty only if there is no such parameter or its own ID is empty.
juce::String HostedPlugin::getParameterId (int index) const
{
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (getParameter (index)))
        return hosted->getParameterID();

    return getParameter (index) != nullptr ? juce::String (index) : juce::String();
}

// Each parameter's ID and name are tested together, so the lowest index that matches either way
// wins. The comparison is exact, including case.
int HostedPlugin::findParameter (const juce::String& idOrName) const
{
    // The large length limit is there to get the name uncut, since a shortened one would not
    // match.
    for (int i = 0; i < getNumParameters(); ++i)
        if (getParameterId (i) == idOrName || getParameter (i)->getName (1024) == idOrName)
            return i;

    return -1;
}

// An index without a parameter reads as 0, the same as a parameter that stands at 0; use
// getParameter to tell them apart.
float HostedPlugin::getParameterValue (int index) const
{
    auto* parameter = getParameter (index);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

// Values outside 0 to 1 are clamped, so 1.5 is set as 1. An index without a parameter is ignored.
void HostedPlugin::setParameterValue (int index, float normalisedValue)
{
    if (auto* parameter = getParameter (index))
        parameter->setValue (juce::jlimit (0.0f, 1.0f, normalisedValue));
}
