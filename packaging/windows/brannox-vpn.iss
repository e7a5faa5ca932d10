; Inno Setup 6 script of the Brannox VPN installer (UTF-8 with a byte order mark, as Inno reads it): a per-machine install of the product folder that
; "cmake --install" lays out (docs/WINDOWS.md). Build with:
;   iscc /DSourceDir=<install prefix> /DAppVersion=<x.y.z> packaging\windows\brannox-vpn.iss
#ifndef SourceDir
  #define SourceDir "..\..\out\BrannoxVPN"
#endif
#ifndef AppVersion
  #define AppVersion "1.0.0"
#endif

[Setup]
AppId={{5C0B3E9A-6F2D-4D8B-9A71-2E4B7C1D9F03}
AppName=Brannox VPN
AppVersion={#AppVersion}
AppPublisher=Brannox
DefaultDirName={autopf}\Brannox VPN
DefaultGroupName=Brannox VPN
DisableProgramGroupPage=yes
; Per machine: the client runs elevated and its runtime folder is under ProgramData.
PrivilegesRequired=admin
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
MinVersion=10.0
OutputBaseFilename=BrannoxVPN-Windows-{#AppVersion}-setup
Compression=lzma2
SolidCompression=yes
UninstallDisplayIcon={app}\brannox-vpn.exe
; The Start-menu shortcut lives in the installing user's Programs folder, where the client's own
; shortcut repair looks for it at every start.
UsedUserAreasWarning=no

[Languages]
Name: "russian"; MessagesFile: "compiler:Languages\Russian.isl"

[Files]
Source: "{#SourceDir}\*"; DestDir: "{app}"; Flags: ignoreversion recursesubdirs createallsubdirs

[Icons]
Name: "{userprograms}\Brannox VPN"; Filename: "{app}\brannox-vpn.exe"; WorkingDir: "{app}"; IconFilename: "{app}\brannox-vpn.exe"; Comment: "Brannox VPN"

[Run]
Filename: "{app}\brannox-vpn.exe"; Description: "Запустить Brannox VPN"; Flags: nowait postinstall skipifsilent shellexec

; Uninstall removes exactly what [Languages]
Name: "russian"; MessagesFile: "compiler:Languages\Russian.isl"

[Files] and [Icons] installed: the preferences, logs and the
; runtime folder the client made belong to the user and stay.
