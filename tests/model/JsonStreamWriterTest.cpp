#include "model/JsonStreamWriter.h"

#include "model/Base64Floats.h"

#include <gtest/gtest.h>

namespace
{
    void writeDocument (JsonStreamWriter& out, const std::vector<float>& curve, const std::vector<float>& values,
                        const juce::String& note)
    {
        out.beginObject();
        out.key ("note");       out.string (note);
        out.key ("curve");      out.base64Floats (curve);
        out.key ("values");     out.numbers (values);
        out.key ("empty");      out.base64Floats ({});
        out.endObject();
    }
}

// Through a stream the writer buffers a few kilobytes at a time; the bytes must be those it
// writes in one piece: curves encoded in several pieces, runs longer than the buffer, and
// text and numbers cut at every buffer edge.
TEST (JsonStreamWriter, StreamedTextIsTheWholeText)
{
    std::vector<float> curve (40001);   // more than three pieces, and not a multiple of three
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = std::sin ((float) i * 0.01f) * 1000.0f;
    std::vector<float> values (3000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (float) i / 7.0f - 100.0f;
    const auto note = juce::String::fromUTF8 ("측정 \"메모\"\n") + juce::String::repeatedString (juce::String::fromUTF8 ("가a1"), 5000);

    JsonStreamWriter whole ("\r\n");
    writeDocument (whole, curve, values, note);

    juce::MemoryOutputStream sink;
    JsonStreamWriter streamed (sink, "\r\n", 4096);
    writeDocument (streamed, curve, values, note);
    streamed.flush();
    EXPECT_TRUE (streamed.ok());
    ASSERT_EQ (sink.getDataSize(), whole.size());
    EXPECT_EQ (std::memcmp (sink.getData(), whole.data(), whole.size()), 0);

    // The curve's text is the encoding of the whole list.
    std::string encoded (Base64Floats::encodedSize (curve.size()), '\0');
    Base64Floats::encode (curve.data(), curve.size(), encoded.data());
    EXPECT_NE (std::string_view (whole.data(), whole.size()).find ("\"curve\": \"" + encoded + "\""), std::string_view::npos);
}
