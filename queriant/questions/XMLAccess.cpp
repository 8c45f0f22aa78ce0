// SPDX-License-Identifier: MIT
#include "XMLAccess.h"

#include "ZvError.h"

#include <QStringDecoder>

#include <string>
#include <unordered_set>

// Picks the encoding from a byte-order mark first, then from where a zero byte sits in the first
// two bytes, and otherwise falls back to UTF-8. For example "<\0?\0" has a non-zero byte then a
// zero byte, so it is decoded as UTF-16LE with nothing skipped. Input that is empty or one byte
// long reaches the UTF-8 branch.
QString DecodeRequestText(const QByteArray &bytes) {
    // skip is the length of the mark that was matched. Each call passes a skip no larger than the
    // prefix its startsWith check has already confirmed, so sliced stays within the bytes.
    auto decode = [&](QStringConverter::Encoding encoding, qsizetype skip) {
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        return QString(decoder.decode(QByteArrayView(bytes).sliced(skip)));
    };
    if (bytes.startsWith("\xFF\xFE"))
        return decode(QStringConverter::Utf16LE, 2);
    if (bytes.startsWith("\xFE\xFF"))
        return decode(QStringConverter::Utf16BE, 2);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decode(QStringConverter::Utf8, 3);
    // Without a mark, an XML text begins with an ASCII character ('<' or white space), which
    // shows a zero byte beside it in UTF-16.
    if (bytes.size() >= 2 && bytes.at(0) != 0 && bytes.at(1) == 0)
        return decode(QStringConverter::Utf16LE, 0);
    // The mirror case: a zero byte before an ASCII character, as in "\0<", means big-endian
    // UTF-16.
    if (bytes.size() >= 2 && bytes.at(0) == 0 && bytes.at(1) != 0)
        return decode(QStringConverter::Utf16BE, 0);
    return decode(QStringConverter::Utf8, 0);
}

namespace {

// Concatenated character data below node, walked without recursion so deep documents are safe.
std::string textOf(const pugi::xpath_node &hit) {
    // An attribute hit yields its value, and a text or CDATA hit yields its own value. Any other
    // node has its descendants walked in document order and only their text and CDATA appended, so
    // comments and processing instructions add nothing. For example <a>x<b>y</b>z</a> gives "xyz".
    // A node without children gives an empty string.
    if (hit.attribute())
        return hit.attribute().value();
    const pugi::xml_node node = hit.node();
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return node.value();
    std::string text;
    pugi::xml_node cur = node.first_child();
    while (cur && cur != node) {
        if (cur.type() == pugi::node_pcdata || cur.type() == pugi::node_cdata)
            text += cur.value();
        // Go down first, so that text inside a child comes before the text of the child's
        // following siblings.
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        // Climb until an ancestor has a next sibling. Reaching node itself ends the walk, so the
        // loop never leaves node's subtree.
        while (cur && cur != node && !cur.next_sibling())
            cur = cur.parent();
        if (cur && cur != node)
            cur = cur.next_sibling();
    }
    return text;
}

QString toQString(const std::string &s) {
    // The size is passed explicitly, so the whole byte string is converted and not just the part
    // up to a first zero byte.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A document parses when pugixml accepts it and it has exactly one top-level element and no
// top-level character data.
bool isSingleRooted(const pugi::xml_document &doc) {
    // The check is needed because parse_fragment makes pugixml accept several top-level elements
    // and bare text. Comments and processing instructions at top level are allowed. For example
    // "<a/><b/>" counts two elements and fails, while "<!--c--><a/>" passes.
    int elements = 0;
    for (pugi::xml_node child : doc.children()) {
        if (child.type() == pugi::node_element)
            ++elements;
        else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return false;
    }
    return elements == 1;
}

// Collects the bytes pugixml writes while printing, so GetXML can turn them into a QString.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void *data, size_t size) override {
        out.append(static_cast<const char *>(data), size);
    }
};

// Removes node with its subtree leaf by leaf: pugixml frees a subtree recursively, which a
// deeply nested request would turn into a stack overflow.
void removeNode(pugi::xml_node node) {
    // Each pass goes down first children to a node with no children, removes it, and then
    // continues from its parent. Every remove_child call therefore frees a single leaf. The loop
    // ends once node itself has been removed. For <a><b><c/></b></a> the order is c, then b, then
    // a.
    pugi::xml_node cur = node;
    for (;;) {
        while (pugi::xml_node child = cur.first_child())
            cur = child;
        pugi::xml_node parent = cur.parent();
        parent.remove_child(cur);
        if (cur == node)
            return;
        cur = parent;
    }
}

// Element text as the DOM sets it: the children are replaced by one text node.
void setText(const pugi::xpath_node &hit, const QString &text) {
    // utf8 stays alive for the whole function, so the constData pointers passed to pugixml stay
    // valid.
    const QByteArray utf8 = text.toUtf8();
    if (hit.attribute()) {
        hit.attribute().set_value(utf8.constData());
        return;
    }
    pugi::xml_node node = hit.node();
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
        node.set_value(utf8.constData());
        return;
    }
    // Every child goes, including elements and comments. For example <a>x<b/></a> set to "y"
    // becomes <a>y</a>.
    while (node.first_child())
        removeNode(node.first_child());
    // Empty text leaves the element with no children at all, rather than with an empty text node.
    if (!utf8.isEmpty())
        node.append_child(pugi::node_pcdata).set_value(utf8.constData());
}

} // namespace

// The namespace text is only stored here and handed out by Namespace(); select does not apply it.
TXMLAccess::TXMLAccess() : m_namespace(QString::fromUtf8(XtmNamespace)) {}

void TXMLAccess::LoadXML(const QString &text) {
    QStringView view(text);
    // A leading U+FEFF is dropped so that the parser does not meet it as character data before the
    // root.
    if (view.startsWith(QChar(0xFEFF)))
        view = view.mid(1);
    const QByteArray utf8 = view.toUtf8();
    // Comments and processing instructions are kept as nodes. parse_fragment lets the parse
    // succeed on more than one root, and isSingleRooted then applies the single-root rule.
    const unsigned options =
        pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_fragment;
    const pugi::xml_parse_result result =
        m_doc.load_buffer(utf8.constData(), size_t(utf8.size()), options, pugi::encoding_utf8);
    m_loadError.clear();
    if (!result) {
        // The character the parser stopped at, counted from 1 as an editor shows it.
        const qsizetype at = QString::fromUtf8(utf8.left(qsizetype(result.offset))).size() + 1;
        m_loadError = QStringLiteral("the text is not well-formed XML (%1 at character %2)")
                          .arg(QString::fromUtf8(result.description()))
                          .arg(at);
    } else if (!isSingleRooted(m_doc)) {
        // If a document element still exists, the text had extra elements or text beside it. If
        // none exists, it held only comments, processing instructions or nothing.
        m_loadError =
            m_doc.document_element()
                ? QStringLiteral("there is more than one document element, or text beside it")
                : QStringLiteral("the text holds no element");
    }
    // Any failure leaves the document with no element. IsEmpty then reports it, and GetXML reports
    // m_loadError.
    if (!m_loadError.isEmpty())
        m_doc.reset();
}

bool TXMLAccess::IsEmpty() const {
    // True before any load and after any load that failed.
    return !m_doc.document_element();
}

QString TXMLAccess::GetXML() const {
    // Only the document element is printed, so top-level comments and processing instructions from
    // the loaded text are left out. format_raw adds no indentation or line breaks.
    const pugi::xml_node root = m_doc.document_element();
    if (!root)
        throw zv::ZvError(QStringLiteral("The XML document has no document element") +
                          (m_loadError.isEmpty() ? QString() : QStringLiteral(": ") + m_loadError));
    StringWriter writer;
    root.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    // The declaration is a fixed text and does not depend on any declaration the loaded text
    // carried.
    return QChar(0xFEFF) +
           QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\"?>\r\n") +
           toQString(writer.out);
}

pugi::xpath_node_set TXMLAccess::select(pugi::xml_node context, const QString &xpath) const {
    // A bare "//" is not a valid XPath 1.0 expression, so it is mapped to "/", which selects the
    // document node.
    const QByteArray query = xpath == QStringLiteral("//") ? QByteArray("/") : xpath.toUtf8();
    try {
        return context.select_nodes(query.constData());
    } catch (const pugi::xpath_exception &e) {
        throw zv::ZvError(QStringLiteral("XPath query \"%1\" failed: %2")
                              .arg(xpath, QString::fromUtf8(e.what())));
    }
}

pugi::xml_node TXMLAccess::SelectSingleNode(const QString &xpath) const {
    const pugi::xpath_node_set hits = select(m_doc, xpath);
    // If the first hit is an attribute, its node() is empty, so an empty node is returned.
    return hits.empty() ? pugi::xml_node() : hits.first().node();
}

std::vector<pugi::xml_node> TXMLAccess::SelectNodes(const QString &xpath) const {
    return SelectNodes(m_doc, xpath);
}

std::vector<pugi::xml_node> TXMLAccess::SelectNodes(pugi::xml_node node,
                                                    const QString &xpath) const {
    std::vector<pugi::xml_node> nodes;
    // A null context returns an empty list without running the query, so even a malformed query
    // raises nothing here.
    if (!node)
        return nodes;
    for (const pugi::xpath_node &hit : select(node, xpath)) {
        // Attribute hits carry no node and are left out of the list.
        if (hit.node())
            nodes.push_back(hit.node());
    }
    return nodes;
}

// Unlike SelectNodes, attribute hits count here, through textOf. Only the ends of the joined text
// are trimmed. For example hits "a" and " b " give "a\r\n b". No hits give an empty string.
QString TXMLAccess::GetTexts(const QString &xpath) const {
    std::string joined;
    bool first = true;
    for (const pugi::xpath_node &hit : select(m_doc, xpath)) {
        if (!first)
            joined += "\r\n";
        joined += textOf(hit);
        first = false;
    }
    return toQString(joined).trimmed();
}

// name is evaluated as XPath relative to node. A null node or no match gives a null QString.
QString TXMLAccess::GetChildText(pugi::xml_node node, const QString &name) const {
    if (!node)
        return QString();
    const pugi::xpath_node_set hits = select(node, name);
    return hits.empty() ? QString() : toQString(textOf(hits.first()));
}

void TXMLAccess::SetChildText(pugi::xml_node node, const QString &name, const QString &text) {
    if (!node)
        return;
    // The first match is updated when one exists. Otherwise a new last child is appended, using
    // name as the element's name.
    const pugi::xpath_node_set hits = select(node, name);
    if (!hits.empty()) {
        setText(hits.first(), text);
        return;
    }
    pugi::xml_node child = node.append_child(name.toUtf8().constData());
    setText(pugi::xpath_node(child), text);
}

void TXMLAccess::RemoveChildren(pugi::xml_node node, const QString &name) {
    // A null node makes the query run from the document.
    const pugi::xpath_node_set hits = select(node ? node : pugi::xml_node(m_doc), name);
    // A match inside another match goes with it; touching it afterwards would use freed nodes.
    std::unordered_set<pugi::xml_node_struct *> matched;
    for (const pugi::xpath_node &hit : hits) {
        if (!hit.attribute() && hit.node())
            matched.insert(hit.node().internal_object());
    }
    auto insideAnotherMatch = [&](pugi::xml_node n) {
        for (pugi::xml_node p = n.parent(); p; p = p.parent()) {
            if (matched.count(p.internal_object()))
                return true;
        }
        return false;
    };
    // Hits are collected before anything is removed, because matched holds pointers into the tree
    // that removal frees.
    std::vector<pugi::xpath_node> doomed;
    for (const pugi::xpath_node &hit : hits) {
        // An attribute's owner is its element. An attribute whose element is itself matched goes
        // away with that element.
        const pugi::xml_node owner = hit.attribute() ? hit.parent() : hit.node();
        if (!owner || insideAnotherMatch(owner))
            continue;
        // Element hits need a parent, so the document node that "/" selects is never removed.
        if (hit.attribute() ? !matched.count(owner.internal_object()) : bool(owner.parent()))
            doomed.push_back(hit);
    }
    for (const pugi::xpath_node &hit : doomed) {
        if (hit.attribute())
            hit.parent().remove_attribute(hit.attribute());
        else
            removeNode(hit.node());
    }
}
