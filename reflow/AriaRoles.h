#pragma once

#include <QString>
#include <QStringView>

// The DPUB-ARIA role that says to assistive technology what an element's
// epub:type says to a reading system ("chapter" -> "doc-chapter", "noteref"
// -> "doc-noteref"): the role of the first of the space-separated types that
// has one, when HTML allows that role on the element (`element` its lower
// case name, `link` whether it is an <a> with an href); empty when no type
// has a role or the element may not take it ("chapter" on <body>,
// "footnote" on <section>), and for the types whose roles are deprecated.
QString AriaRoleFor(QStringView epubTypes, QStringView element, bool link);
