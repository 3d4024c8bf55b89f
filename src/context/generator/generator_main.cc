// The build-time generator of the application context. Two jobs:
//   context --config FILE --catalogue FILE --capabilities-dir DIR --script FILE --out FILE
//       reads the configuration, the catalogue, the permission sets it names and the
//       window icon's raw pixels, and writes the context data as C++;
//   assets --name FUNCTION --out FILE /KEY=FILE...
//       compresses each file with Brotli and writes the asset table as C++.
// Any problem is one line on standard error and exit status 1, so the build stops
// with the reason (a missing page source names the file).
#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "context/generator/cpp_emit.h"

namespace {

using namespace trelvo;
using namespace trelvo::context;

// Binary mode passes icon pixels and page assets through byte for byte. An unopenable file gives
// "cannot read PATH", which callers return as it is or with a prefix.
Result<std::string> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Writes only when the text changed, so an unchanged configuration rebuilds nothing.
Result<void> write_if_changed(const std::string& path, const std::string& text)
{
    // When the old output cannot be read, as on a first build, `old` is an error and the file is
    // written.
    if (auto old = read_file(path); old && *old == text)
        return {};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open also leaves the stream bad, so this one check reports both failures.
    if (!out.flush())
        return Error("cannot write " + path);
    return {};
}

std::string directory_of(const std::string& path)
{
    // "conf/app.json" gives "conf", and a bare "app.json" gives "."; the icon path is resolved
    // against this.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

Result<std::vector<uint8_t>> brotli_compress(const std::string& bytes)
{
    // The buffer has the encoder's worst-case size. `size` goes in as its capacity and comes back
    // as the bytes written, which resize then keeps.
    std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    size_t size = out.size();
    bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
        reinterpret_cast<const uint8_t*>(bytes.data()), &size, out.data());
    if (!ok)
        return Error("Brotli compression failed");
    out.resize(size);
    return out;
}

Result<void> generate_context(std::map<std::string, std::string>& options)
{
    // All five options are checked before any file is read.
    for (const char* key : { "--config", "--catalogue", "--capabilities-dir", "--script", "--out" }) {
        if (!options.contains(key))
            return Error(std::string("missing ") + key);
    }
    ContextSources sources;
    const std::string& config_path = options["--config"];
    sources.config_dir = directory_of(config_path);
    auto config_text = read_file(config_path);
    if (!config_text)
        return config_text.error();
    auto config = parse_config(*config_text);
    if (!config)
        return Error(config_path + ": " + config.error_text());
    sources.config = std::move(*config);

    auto catalogue_text = read_file(options["--catalogue"]);
    if (!catalogue_text)
        return catalogue_text.error();
    auto catalogue = parse_catalogue(*catalogue_text);
    if (!catalogue)
        return Error(options["--catalogue"] + ": " + catalogue.error_text());
    sources.catalogue = std::move(*catalogue);

    // Permission sets load in the configuration's order, which becomes the kCapabilityN numbering.
    // They need the catalogue and the windows, so they must come after both.
    for (const std::string& name : sources.config.capability_names) {
        std::string path = options["--capabilities-dir"] + "/" + name + ".json";
        auto text = read_file(path);
        if (!text)
            return text.error();
        auto capability = parse_capability(*text, sources.catalogue, sources.config.windows);
        if (!capability)
            return Error(path + ": " + capability.error_text());
        // The file name must match the identifier inside it, so "c.json" has to declare "c".
        if (capability->identifier != name)
            return Error(path + ": the identifier is \"" + capability->identifier + "\", not \"" + name + "\"");
        sources.capabilities.push_back(std::move(*capability));
    }

    std::string icon_path = sources.config_dir + "/" + sources.config.window_icon_pixels;
    auto icon = read_file(icon_path);
    if (!icon)
        return icon.error();
    // With the default size of 32 this is 32 × 32 × 4 = 4096 bytes.
    size_t expected = static_cast<size_t>(sources.window_icon_size) * sources.window_icon_size * 4;
    if (icon->size() != expected)
        return Error(icon_path + ": expected " + std::to_string(expected) + " bytes of RGBA pixels, found "
            + std::to_string(icon->size()));
    sources.window_icon_rgba.assign(icon->begin(), icon->end());

    auto script = read_file(options["--script"]);
    if (!script)
        return script.error();
    sources.page_api_script = std::move(*script);
    return write_if_changed(options["--out"], emit_context_source(sources));
}

Result<void> generate_assets(std::map<std::string, std::string>& options, const std::vector<std::string>& entries)
{
    if (!options.contains("--name") || !options.contains("--out"))
        return Error("missing --name or --out");
    std::vector<CompressedAsset> assets;
    for (const std::string& entry : entries) {
        size_t equals = entry.find('=');
        // "/index.html=out/index.html" gives the key "/index.html" and the file after the first
        // '='.
        if (entry.empty() || entry[0] != '/' || equals == std::string::npos)
            return Error("asset \"" + entry + "\" is not /KEY=FILE");
        std::string file = entry.substr(equals + 1);
        auto bytes = read_file(file);
        if (!bytes)
            return Error("page asset missing: " + bytes.error_text());
        auto compressed = brotli_compress(*bytes);
        if (!compressed)
            return Error(file + ": " + compressed.error_text());
        assets.push_back({ entry.substr(0, equals), std::move(*compressed) });
    }
    return write_if_changed(options["--out"], emit_assets_source(options["--name"], std::move(assets)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: trelvo-context-gen context|assets OPTIONS\n";
        return 1;
    }
    std::string job = argv[1];
    std::map<std::string, std::string> options;
    std::vector<std::string> entries;
    // A "--" argument takes the next argument as its value, and a repeated option keeps the last
    // value. A trailing "--x" with nothing after it becomes an entry, so its option counts as
    // missing.
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.starts_with("--") && i + 1 < argc)
            options[arg] = argv[++i];
        else
            entries.push_back(arg);
    }
    // Any job other than "context" or "assets" becomes an error, so it exits with status 1 like
    // every other failure.
    Result<void> result = job == "context" ? generate_context(options)
        : job == "assets"                  ? generate_assets(options, entries)
                                           : Result<void>(Error("unknown job \"" + job + "\""));
    if (!result) {
        std::cerr << "trelvo-context-gen: " << result.error_text() << "\n";
        return 1;
    }
    return 0;
}
