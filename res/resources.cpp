// Anchor of the resource library; the icons are compiled in from harbrook.qrc.
