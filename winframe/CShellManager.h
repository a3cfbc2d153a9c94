#pragma once

// The application's shell manager. The utility uses no shell services (file dialogs, shell
// folders), so there is nothing for it to hold; start-up still keeps one alive while the main
// dialog runs.
class CShellManager {};
