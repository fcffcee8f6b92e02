#pragma once

// The line form of the builder's text inputs (models, clips, avatars): one record a line led by
// its key, "#" starts a comment, blank lines are skipped, and errors are prefixed "file:line: ".

#include <istream>
#include <sstream>
#include <string>

class TextRecordLines
{
public:
    TextRecordLines(std::istream& text, const std::string& where) : m_Text(text), m_Where(where) {}

    // Moves to the next line that holds a key; false at the end of the text.
    bool Next()
    {
        std::string line;
        while (std::getline(m_Text, line))
        {
            ++m_Number;
            const size_t hash = line.find('#');
            if (hash != std::string::npos)
                line.erase(hash);
            m_Words.clear();
            m_Words.str(line);
            if (!(m_Words >> m_Key))
                continue;
            m_At = m_Where + ":" + std::to_string(m_Number) + ": ";
            return true;
        }
        return false;
    }

    const std::string& Key() const { return m_Key; }
    // The rest of the line after the key.
    std::istringstream& Words() { return m_Words; }
    // "file:line: " of the current line.
    const std::string& At() const { return m_At; }

private:
    std::istream& m_Text;
    const std::string& m_Where;
    std::istringstream m_Words;
    std::string m_Key;
    std::string m_At;
    int m_Number = 0;
};
