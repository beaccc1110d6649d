#pragma once

// The namespaces of a package document, the same for EPUB 2 and EPUB 3: the
// package's own elements and the Dublin Core metadata in it.
inline constexpr char16_t kOpfNamespace[] = u"http://www.idpf.org/2007/opf";
inline constexpr char16_t kDcNamespace[] = u"http://purl.org/dc/elements/1.1/";
