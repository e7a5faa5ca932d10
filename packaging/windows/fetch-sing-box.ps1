# Fetches the official sing-box release for Windows x64 of the version that
# third_party/sing-box/sing-box-version.json names, checks its SHA-256 against the value committed
# in third_party/sing-box/sing-box-windows-amd64.sha256, and puts sing-box.exe where the install
# step takes it (build\windows-msvc\sing-box\sing-box.exe by default).
#
#   powershell -ExecutionPolicy Bypass -File packaging\windows\fetch-sing-box.ps1 [-BuildDir build\windows-msvc]
param([string]$BuildDir = "build\windows-msvc")
$ErrorActionPreference = 'Stop'
$root = Resolve-Path (Join-Path $PSScriptRoot '..\..')
$version = (Get-Content -Raw (Join-Path $root 'third_party\sing-box\sing-box-version.json') |
            ConvertFrom-Json).version
$pinned = (Get-Content (Join-Path $root 'third_party\sing-box\sing-box-windows-amd64.sha256') |
           Where-Object { $_ -notmatch '^\s*#' -and $_.Trim() -ne '' } | Select-Object -First 1)
if (-not $pinned -or $pinned -notmatch '^\s*([0-9a-fA-F]{64})\s+(\S+)\s*$') {
    throw "third_party\sing-box\sing-box-windows-amd64.sha256 holds no SHA-256 yet (see docs\WINDOWS.md)"
}
$expected = $Matches[1].ToLowerInvariant()
$archive = "sing-box-$version-windows-amd64.zip"
if ($Matches[2] -ne $archive) {
    throw "the pinned checksum is for $($Matches[2]), not for ${archive}: pin the new version first"
}
$url = "https://github.com/SagerNet/sing-box/releases/download/v$version/$archive"
$work = Join-Path $BuildDir 'sing-box'
New-Item -ItemType Directory -Force -Path $work | Out-Null
$zip = Join-Path $work $archive
Invoke-WebRequest -Uri $url -OutFile $zip -UseBasicParsing
$actual = (Get-FileHash -Algorithm SHA256 -Path $zip).Hash.ToLowerInvariant()
if ($actual -ne $expected) {
    Remove-Item $zip
    throw "SHA-256 of ${archive} is ${actual}, expected ${expected}: refusing to ship it"
}
Expand-Archive -Path $zip -DestinationPath $work -Force
Copy-Item (Join-Path $work "sing-box-$version-windows-amd64\sing-box.exe") (Join-Path $work 'sing-box.exe') -Force
Write-Host "sing-box $version checked ($actual) -> $(Join-Path $work 'sing-box.exe')"
