#include "ui/DialogTexts.h"

namespace DialogTexts
{
    juce::String fileSize (juce::int64 bytes)
    {
        if (bytes < 1024)
            return juce::String (bytes < 0 ? (juce::int64) 0 : bytes) + juce::String::fromUTF8 (" 바이트");
        const char* units[] = { "KB", "MB", "GB", "TB" };
        double value = (double) bytes / 1024.0;
        int unit = 0;
        while (value >= 1024.0 && unit < 3)
        {
            value /= 1024.0;
            ++unit;
        }
        return (value < 10.0 ? juce::String (value, 1) : juce::String (juce::roundToInt (value))) + " " + units[unit];
    }

    juce::String fileTime (juce::Time time)
    {
        return time.formatted ("%Y-%m-%d %H:%M");
    }

    juce::String bufferSize (const juce::String& text)
    {
        const auto samples = text.upToFirstOccurrenceOf (" samples (", false, false);
        if (samples.length() == text.length() || ! samples.containsOnly ("0123456789") || ! text.endsWith (" ms)"))
            return text;
        return samples + juce::String::fromUTF8 (" 샘플 (") + text.fromFirstOccurrenceOf (" samples (", false, false);
    }

    void translateBufferSizes (juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            {
                // Read before the items change: a box whose shown text no longer matches its
                // item's reports no selection.
                const int selected = box->getSelectedId();
                bool changed = false;
                for (int i = 0; i < box->getNumItems(); ++i)
                {
                    const auto text = box->getItemText (i);
                    const auto korean = bufferSize (text);
                    if (korean != text)
                    {
                        box->changeItemText (box->getItemId (i), korean);
                        changed = true;
                    }
                }
                // The shown text is a copy of the item's: choosing the same item again renews it.
                if (changed && selected != 0)
                    box->setSelectedId (selected, juce::dontSendNotification);
            }
            translateBufferSizes (*child);
        }
    }
}
