#include "ui/FontFileTypeface.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <vector>

struct FontFileTypeface::Face
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // Every character of the font with its glyph, in FreeType's order, and the same as
    // (glyph, index into that list) sorted, to find the characters of a glyph.
    std::vector<std::pair<FT_ULong, FT_UInt>> characters;
    std::vector<std::pair<FT_UInt, size_t>> glyphCharacters;

    // The right-hand glyphs the kerning table lists for each left-hand glyph, as FreeType
    // reads the table; false when it could not be read that way.
    bool kerningTableRead = false;
    std::unordered_map<FT_UInt, std::vector<FT_UInt>> rightGlyphsOf;

    ~Face()
    {
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    bool open (const juce::String& file, int index)
    {
        if (FT_Init_FreeType (&library) != 0)
        {
            library = nullptr;
            return false;
        }
        if (FT_New_Face (library, file.toRawUTF8(), index, &face) != 0)
        {
            face = nullptr;
            return false;
        }
        // As JUCE selects it.
        if (FT_Select_Charmap (face, ft_encoding_unicode) != 0)
            FT_Set_Charmap (face, face->charmaps[0]);
        return true;
    }

    void indexCharacters()
    {
        FT_UInt glyph = 0;
        for (auto c = FT_Get_First_Char (face, &glyph); glyph != 0; c = FT_Get_Next_Char (face, c, &glyph))
            characters.emplace_back (c, glyph);
        glyphCharacters.reserve (characters.size());
        for (size_t i = 0; i < characters.size(); ++i)
            glyphCharacters.emplace_back (characters[i].second, i);
        std::sort (glyphCharacters.begin(), glyphCharacters.end());
    }

    /** The pairs of a version-0 'kern' table, read with FreeType's own rules (horizontal
        subtables only, counts capped by the table's size), so every pair FreeType can
        report is among them. */
    void readKerningTable()
    {
        FT_ULong length = 0;
        if (FT_Load_Sfnt_Table (face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4)
            return;
        std::vector<FT_Byte> table ((size_t) length);
        if (FT_Load_Sfnt_Table (face, TTAG_kern, 0, table.data(), &length) != 0)
            return;

        const auto u16 = [&table] (size_t at) { return (unsigned) ((table[at] << 8) | table[at + 1]); };
        const size_t limit = table.size();
        const unsigned tables = u16 (2);
        size_t p = 4;
        for (unsigned t = 0; t < tables; ++t)
        {
            if (p + 6 > limit)
                break;
            const size_t subtableLength = u16 (p + 2);
            const unsigned coverage = u16 (p + 4);
            if (subtableLength <= 6 + 8)
                break;
            const size_t next = std::min (p + subtableLength, limit);
            if ((coverage & 3u) == 1u && p + 6 + 8 <= next)
            {
                const size_t first = p + 14;
                const size_t pairs = std::min ((size_t) u16 (p + 6), (next - first) / 6);
                for (size_t i = 0; i < pairs; ++i)
                    rightGlyphsOf[u16 (first + 6 * i)].push_back (u16 (first + 6 * i + 2));
            }
            p = next;
        }
        for (auto& entry : rightGlyphsOf)
        {
            std::sort (entry.second.begin(), entry.second.end());
            entry.second.erase (std::unique (entry.second.begin(), entry.second.end()), entry.second.end());
        }
        kerningTableRead = true;
    }
};

namespace
{
    // JUCE's order of faces within one family: its first match for a style is the one used.
    int styleNormalcy (const juce::String& style)
    {
        if (style == "Regular")                 return 0;
        if (style == "Roman")                   return 1;
        if (style == "Book")                    return 2;
        if (style.containsIgnoreCase ("Bold"))   return 3;
        if (style.containsIgnoreCase ("Italic")) return 4;
        return 5;
    }

    struct Candidate
    {
        juce::String file, style;
        int index = 0;
        bool monospaced = false;

        auto order() const { return std::make_tuple (styleNormalcy (style), style, monospaced, index, file); }
    };

    /** The scalable faces of @p family among the font files JUCE scans, as FreeType names them. */
    std::vector<Candidate> facesOfFamily (const juce::String& family)
    {
        std::vector<Candidate> found;
        FT_Library library = nullptr;
        if (FT_Init_FreeType (&library) != 0)
            return found;

        auto* pattern = FcPatternCreate();
        FcPatternAddString (pattern, FC_FAMILY, (const FcChar8*) family.toRawUTF8());
        auto* objects = FcObjectSetBuild (FC_FILE, FC_INDEX, nullptr);
        if (auto* list = FcFontList (nullptr, pattern, objects))
        {
            for (int i = 0; i < list->nfont; ++i)
            {
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetString (list->fonts[i], FC_FILE, 0, &file) != FcResultMatch
                    || FcPatternGetInteger (list->fonts[i], FC_INDEX, 0, &index) != FcResultMatch)
                    continue;
                const auto path = juce::String::fromUTF8 ((const char*) file);
                if (! juce::File (path).hasFileExtension ("ttf;pfb;pcf;otf"))
                    continue;
                FT_Face face = nullptr;
                if (FT_New_Face (library, (const char*) file, index, &face) != 0)
                    continue;
                if ((face->face_flags & FT_FACE_FLAG_SCALABLE) != 0 && juce::String (face->family_name) == family)
                    found.push_back ({ path, juce::String (face->style_name), index, (face->face_flags & FT_FACE_FLAG_FIXED_WIDTH) != 0 });
                FT_Done_Face (face);
            }
            FcFontSetDestroy (list);
        }
        FcObjectSetDestroy (objects);
        FcPatternDestroy (pattern);
        FT_Done_FreeType (library);
        return found;
    }

    const Candidate* match (const std::vector<Candidate>& faces, const juce::String& style)
    {
        const Candidate* best = nullptr;
        for (const auto& f : faces)
            if ((style.isEmpty() || f.style.equalsIgnoreCase (style)) && (best == nullptr || f.order() < best->order()))
                best = &f;
        return best;
    }

    bool measuresAlike (juce::Typeface& a, juce::Typeface& b)
    {
        // A kerned pair, an accent and a Hangul syllable: outlines, advances and kerning.
        const auto probe = juce::String::fromUTF8 ("AVTo\xc3\xa9\xea\xb0\x80");
        if (a.getAscent() != b.getAscent() || a.getDescent() != b.getDescent() || a.getStringWidth (probe) != b.getStringWidth (probe))
            return false;
        juce::Array<int> glyphsA, glyphsB;
        juce::Array<float> offsetsA, offsetsB;
        a.getGlyphPositions (probe, glyphsA, offsetsA);
        b.getGlyphPositions (probe, glyphsB, offsetsB);
        if (glyphsA != glyphsB || offsetsA != offsetsB)
            return false;
        for (auto glyph : glyphsA)
        {
            juce::Path pathA, pathB;
            a.getOutlineForGlyph (glyph, pathA);
            b.getOutlineForGlyph (glyph, pathB);
            if (pathA.toString() != pathB.toString())
                return false;
        }
        return true;
    }
}

FontFileTypeface::FontFileTypeface (std::unique_ptr<Face> f) : face (std::move (f)) {}

FontFileTypeface::~FontFileTypeface() = default;

juce::Typeface::Ptr FontFileTypeface::create (const juce::Font& font, juce::Typeface& reference)
{
    // As JUCE looks a face up: the style, else "Regular", else any style of the family.
    const auto faces = facesOfFamily (font.getTypefaceName());
    const auto* chosen = match (faces, font.getTypefaceStyle());
    if (chosen == nullptr)
        chosen = match (faces, "Regular");
    if (chosen == nullptr)
        chosen = match (faces, {});
    if (chosen == nullptr)
        return nullptr;

    auto opened = std::make_unique<Face>();
    if (! opened->open (chosen->file, chosen->index))
        return nullptr;
    opened->indexCharacters();
    if (FT_HAS_KERNING (opened->face))
        opened->readKerningTable();

    const auto* ft = opened->face;
    juce::Typeface::Ptr typeface (new FontFileTypeface (std::move (opened)));
    auto* own = static_cast<FontFileTypeface*> (typeface.get());
    own->setCharacteristics (font.getTypefaceName(), font.getTypefaceStyle(),
                             (float) ft->ascender / (float) (ft->ascender - ft->descender), L' ');
    if (! measuresAlike (*typeface, reference))
        return nullptr;
    return typeface;
}

namespace
{
    // JUCE's conversion of a FreeType outline, unchanged, so the paths are the same.
    bool glyphShape (juce::Path& destShape, const FT_Outline& outline, float scaleX)
    {
        const auto scaleY = -scaleX;
        const auto* contours = outline.contours;
        const auto* tags = outline.tags;
        const auto* points = outline.points;

        for (int c = 0; c < outline.n_contours; ++c)
        {
            const int startPoint = (c == 0) ? 0 : contours[c - 1] + 1;
            const int endPoint = contours[c];

            for (int p = startPoint; p <= endPoint; ++p)
            {
                const auto x = scaleX * (float) points[p].x;
                const auto y = scaleY * (float) points[p].y;

                if (p == startPoint)
                {
                    if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Conic)
                    {
                        auto x2 = scaleX * (float) points[endPoint].x;
                        auto y2 = scaleY * (float) points[endPoint].y;

                        if (FT_CURVE_TAG (tags[endPoint]) != FT_Curve_Tag_On)
                        {
                            x2 = (x + x2) * 0.5f;
                            y2 = (y + y2) * 0.5f;
                        }

                        destShape.startNewSubPath (x2, y2);
                    }
                    else
                    {
                        destShape.startNewSubPath (x, y);
                    }
                }

                if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_On)
                {
                    if (p != startPoint)
                        destShape.lineTo (x, y);
                }
                else if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Conic)
                {
                    const int nextIndex = (p == endPoint) ? startPoint : p + 1;
                    auto x2 = scaleX * (float) points[nextIndex].x;
                    auto y2 = scaleY * (float) points[nextIndex].y;

                    if (FT_CURVE_TAG (tags[nextIndex]) == FT_Curve_Tag_Conic)
                    {
                        x2 = (x + x2) * 0.5f;
                        y2 = (y + y2) * 0.5f;
                    }
                    else
                    {
                        ++p;
                    }

                    destShape.quadraticTo (x, y, x2, y2);
                }
                else if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Cubic)
                {
                    const int next1 = p + 1;
                    const int next2 = (p == (endPoint - 1)) ? startPoint : (p + 2);

                    if (p >= endPoint || FT_CURVE_TAG (tags[next1]) != FT_Curve_Tag_Cubic
                        || FT_CURVE_TAG (tags[next2]) != FT_Curve_Tag_On)
                        return false;

                    const auto x2 = scaleX * (float) points[next1].x;
                    const auto y2 = scaleY * (float) points[next1].y;
                    const auto x3 = scaleX * (float) points[next2].x;
                    const auto y3 = scaleY * (float) points[next2].y;

                    destShape.cubicTo (x, y, x2, y2, x3, y3);
                    p += 2;
                }
            }

            destShape.closeSubPath();
        }

        return true;
    }
}

bool FontFileTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    auto* ft = face->face;
    const auto glyphIndex = FT_Get_Char_Index (ft, (FT_ULong) character);
    if (FT_Load_Glyph (ft, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
        || ft->glyph->format != ft_glyph_format_outline)
        return false;

    const auto scale = 1.0f / (float) (ft->ascender - ft->descender);
    juce::Path shape;
    if (! glyphShape (shape, ft->glyph->outline, scale))
        return false;
    addGlyph (character, shape, (float) ft->glyph->metrics.horiAdvance * scale);

    if ((ft->face_flags & FT_FACE_FLAG_KERNING) == 0)
        return true;

    // The characters whose glyph may kern after this one, in the font's character order.
    std::vector<size_t> rights;
    if (face->kerningTableRead)
    {
        if (const auto listed = face->rightGlyphsOf.find (glyphIndex); listed != face->rightGlyphsOf.end())
            for (const auto right : listed->second)
                for (auto of = std::lower_bound (face->glyphCharacters.begin(), face->glyphCharacters.end(), std::make_pair (right, (size_t) 0));
                     of != face->glyphCharacters.end() && of->first == right; ++of)
                    rights.push_back (of->second);
        std::sort (rights.begin(), rights.end());
    }
    else
    {
        rights.resize (face->characters.size());
        for (size_t i = 0; i < rights.size(); ++i)
            rights[i] = i;
    }

    const auto height = (float) (ft->ascender - ft->descender);
    for (const auto i : rights)
    {
        const auto& [rightCharacter, rightGlyph] = face->characters[i];
        FT_Vector kerning;
        if (FT_Get_Kerning (ft, glyphIndex, rightGlyph, ft_kerning_unscaled, &kerning) == 0 && kerning.x != 0)
            addKerningPair (character, (juce::juce_wchar) rightCharacter, (float) kerning.x / height);
    }
    return true;
}
