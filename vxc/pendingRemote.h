// Remote control of a terminal through the outside viewer. Until the viewer is wired in, a request is
// logged and nothing is started.
#pragma once

class terminal;

void vxrc_start(terminal* t);
void vxrc_close(terminal* t);
