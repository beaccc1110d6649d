/*
 * Only passes the parent on; Navigate is left to subclasses.
 */
#include "ui/CExplorer.h"

CExplorer::CExplorer(QWidget* parent)
    : QWidget(parent)
{
}
