// Writes starting inputs for the fuzzers: documents as the program saves
// them and as XML, working-state tables, a few layers of a few sizes each,
// and inputs near the limits (many tiny layers, deep nesting) so that the
// fuzzers start where large and deep inputs are.
#include <cstdio>
#include <string>
#include <vector>

#include <plist/plist.h>

#include "controller/persist_keys.h"
#include "controller/persist_penblock.h"
#include "platform/keyedarchive.h"
#include "tests/fuzz/fuzz_entries.h"

namespace {

std::vector<uint8_t> raster(int w, int h, int layer)
{
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) {
        const uint16_t v = uint16_t((i * 31 + layer * 977) << 1);
        px.push_back(uint8_t(v));
        px.push_back(uint8_t(v >> 8));
    }
    return px;
}

bool save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> document(int n, int w, int h)
{
    std::vector<uint8_t> data;
    KeyedArchiver a(data);
    a.encodeInt(n, persist::kNumOfLayersKey);
    a.encodeInt(w, persist::kImageWidthKey);
    a.encodeInt(h, persist::kImageHeightKey);
    for (int i = 0; i < n; ++i) {
        a.encodeInt(i, persist::layerKey(persist::kCompositionMethodKeyI, i));
        a.encodeInt(100 + i, persist::layerKey(persist::kPaperAlphaKeyI, i));
        a.encodeInt(255, persist::layerKey(persist::kPaperRedKeyI, i));
        a.encodeInt(200, persist::layerKey(persist::kPaperGreenKeyI, i));
        a.encodeInt(10 * i, persist::layerKey(persist::kPaperBlueKeyI, i));
        const auto px = raster(w, h, i);
        a.encodeBytes(px.data(), px.size(), persist::layerKey(persist::kPixelsKeyI, i));
    }
    a.finishEncoding();
    return data;
}

std::vector<uint8_t> state(int n, int w, int h)
{
    using namespace fuzzentries;
    std::vector<uint8_t> out;
    addInteger(out, 0, n);
    addInteger(out, 1, w);
    addInteger(out, 2, h);
    for (int k = 0; k < 4; ++k) {
        ZuPen p(ZuColor(40 * k, 0, 255), unsigned(3 + k));
        p.brush_method = k;
        p.density = 128;
        const auto b = persist::encodePenBlock(p);
        addBlock(out, uint8_t(3 + k), std::vector<uint8_t>(b.begin(), b.end()));
    }
    addInteger(out, 7, n - 1);
    for (int i = 0; i < n; ++i) {
        for (int name = 0; name < 5; ++name)
            addInteger(out, layerKeyIndex(i, name), name == 1 ? 128 : 255);
        addBlock(out, layerKeyIndex(i, 5), raster(w, h, i));
    }
    return out;
}

// The same property list as XML, as other tools write it.
std::vector<uint8_t> asXml(const std::vector<uint8_t>& binary)
{
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(binary.data()), uint32_t(binary.size()), &root);
    if (!root)
        return {};
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    plist_free(root);
    std::vector<uint8_t> out(xml, xml + length);
    plist_to_xml_free(xml);
    return out;
}

// An archive whose one entry nests arrays `levels` deep.
std::vector<uint8_t> nestedXml(int levels)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>$archiver</key><string>NSKeyedArchiver</string><key>$top</key><dict><key>a</key>";
    for (int i = 0; i < levels; ++i)
        xml += "<array>";
    for (int i = 0; i < levels; ++i)
        xml += "</array>";
    xml += "</dict></dict></plist>\n";
    return std::vector<uint8_t>(xml.begin(), xml.end());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s DOCUMENT_SEED_DIR STATE_SEED_DIR [XML_SEED_DIR]\n", argv[0]);
        return 2;
    }
    const std::string docs = argv[1], states = argv[2], xmls = argc == 4 ? argv[3] : argv[1];
    struct {
        int n, w, h;
    } sizes[] = {{1, 24, 16}, {3, 4, 2}, {2, 30, 10}, {2, 8, 20}};
    bool ok = true;
    int k = 0;
    for (const auto& s : sizes) {
        const std::string name = "/seed" + std::to_string(k++);
        ok = save(docs + name, document(s.n, s.w, s.h)) && ok;
        ok = save(states + name, state(s.n, s.w, s.h)) && ok;
        ok = save(docs + name + ".xml", asXml(document(s.n, s.w, s.h))) && ok;
        ok = save(xmls + name + ".xml", asXml(document(s.n, s.w, s.h))) && ok;
    }
    // Near the limits: a document of 1,398 layers of one pixel (about
    // 200 KB), and arrays nested to the depth limit and just past it.
    ok = save(docs + "/many-tiny-layers", document(1398, 1, 1)) && ok;
    for (int levels : {28, 40}) {
        ok = save(docs + "/nested" + std::to_string(levels) + ".xml", nestedXml(levels)) && ok;
        ok = save(xmls + "/nested" + std::to_string(levels) + ".xml", nestedXml(levels)) && ok;
    }
    if (!ok)
        std::fprintf(stderr, "make_seeds: a seed could not be written\n");
    return ok ? 0 : 1;
}
